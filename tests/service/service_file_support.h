// Shared helpers of the service-file tests: file bytes, little-endian words and records with data.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "service/service_file.h"
#include "service/service_record.h"

namespace hlx::test {

inline std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline uint32_t word(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
           static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

inline void putWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The payload of record number n: its length and bytes follow from n alone.
inline std::vector<uint8_t> payload(uint32_t n, uint32_t length) {
    std::vector<uint8_t> data(length);
    std::mt19937 gen(n);
    for (auto& b : data) b = static_cast<uint8_t>(gen());
    return data;
}

// A record that owns a copy of the data bytes.
inline void setData(ServiceRecord& record, const std::vector<uint8_t>& data) {
    PiByteBuffer& buffer = record.getDataBuffer();
    buffer.release();
    if (!data.empty()) {
        buffer.allocate(static_cast<uint32_t>(data.size()));
        std::copy(data.begin(), data.end(), buffer.data());
    }
    buffer.setLength(static_cast<uint32_t>(data.size()));
}

inline std::vector<uint8_t> dataOf(const ServiceRecord& record) {
    const uint8_t* data = record.getData();
    return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + record.getDataLength());
}

// Writes one record with the given texts and data.
inline void writeRecord(ServiceFile& file, const std::vector<uint8_t>& data, const char* product = "Velmora",
                        const char* component = "Comm", const char* type = "SVTRCD") {
    ServiceRecord record;
    record.setProduct(product);
    record.setComponent(component);
    record.setServiceType(type);
    setData(record, data);
    file.write({&record});
}

}  // namespace hlx::test
