// glibc iconv with a descriptor opened once: the peer of the library's code-page conversions in the
// benchmarks and a reference in tests.
#pragma once

#include <iconv.h>

#include <cstddef>

namespace hlx::test {

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts inLength bytes into out; the bytes written.
    size_t convert(const char* in, size_t inLength, char* out, size_t outCapacity) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in);
        char* outPtr = out;
        size_t outLeft = outCapacity;
        iconv(cd_, &inPtr, &inLength, &outPtr, &outLeft);
        return outCapacity - outLeft;
    }

private:
    iconv_t cd_;
};

}  // namespace hlx::test
