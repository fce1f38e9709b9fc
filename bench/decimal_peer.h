/* The peer of the decimal benchmarks: GCC's own _Decimal64 and _Decimal128 types, whose arithmetic
 * libgcc carries (the BID routines). Debian packages no C decimal library (Python's copy of
 * libmpdec is private to its interpreter), so this is the C peer where the compiler has the types
 * (HLX_HAVE_C_DECIMAL). Each call does one operation on two fixed operands (the digits of the
 * benchmark's own: 16 for decimal64, 34 for decimal128) and stores the result. */
#ifndef HLX_BENCH_DECIMAL_PEER_H
#define HLX_BENCH_DECIMAL_PEER_H

#ifdef __cplusplus
extern "C" {
#endif

void decimalPeerAdd64(void);
void decimalPeerMultiply64(void);
void decimalPeerDivide64(void);
void decimalPeerAdd128(void);
void decimalPeerMultiply128(void);
void decimalPeerDivide128(void);

#ifdef __cplusplus
}
#endif

#endif
