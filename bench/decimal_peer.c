#include "decimal_peer.h"

/* The operands of the benchmark's own calls: 16 digits for decimal64, 34 for decimal128. The
 * volatile operands and result keep every call one real operation. */
static volatile _Decimal64 a64 = 1234567890.123456DD;
static volatile _Decimal64 b64 = -987654.3210987654DD;
static volatile _Decimal64 r64;
static volatile _Decimal128 a128 = 1234567890123456.789012345678901234DL;
static volatile _Decimal128 b128 = -987654321098765432.1098765432109876DL;
static volatile _Decimal128 r128;

void decimalPeerAdd64(void) { r64 = a64 + b64; }
void decimalPeerMultiply64(void) { r64 = a64 * b64; }
void decimalPeerDivide64(void) { r64 = a64 / b64; }
void decimalPeerAdd128(void) { r128 = a128 + b128; }
void decimalPeerMultiply128(void) { r128 = a128 * b128; }
void decimalPeerDivide128(void) { r128 = a128 / b128; }
