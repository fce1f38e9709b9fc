// A ServerLink over memory for the signon client's tests, its fuzz target and its benchmark: fixed
// seeds, sent bytes recorded, replies served from a queue of bytes, with an injectable failure.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "transport/pi_co_callback.h"
#include "transport/server_link.h"
#include "transport/transport_codes.h"

namespace hlx::test {

class FakeServerLink : public hlx::transport::ServerLink {
public:
    uint8_t client[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    uint8_t server[8] = {0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6, 0x07, 0x18};
    uint32_t serverIdentifier = 0xE009;
    std::string service = "vq-signon";
    std::string hostName = "host.example";
    PiCoCallback callback;
    bool recordSent = true;  // false: sent bytes are dropped (benchmarks)
    std::vector<uint8_t> sent;
    std::vector<uint8_t> incoming;  // what receive() hands out, in order
    size_t readAt = 0;
    uint32_t receiveError = 0;  // returned once incoming runs dry
    uint32_t flushError = 0;

    const uint8_t* clientSeed() const override { return client; }
    void setServerSeed(const uint8_t seed[8]) override { std::memcpy(server, seed, 8); }
    const uint8_t* serverSeed() const override { return server; }
    uint32_t serverId() const override { return serverIdentifier; }
    const char* serviceName() const override { return service.c_str(); }
    PiCoCallback* progressCallback() override { return &callback; }
    uint32_t getHostByAddr(char* text, uint32_t size) override {
        hlx::transport::copyText(hostName.c_str(), text, size);
        return 0;
    }
    uint32_t send(const uint8_t* bytes, uint32_t length) override {
        if (recordSent) sent.insert(sent.end(), bytes, bytes + length);
        return 0;
    }
    uint32_t flush() override { return flushError; }
    uint32_t receive(uint8_t* target, uint32_t length) override {
        if (incoming.size() - readAt < length) return receiveError != 0 ? receiveError : 10054;
        std::memcpy(target, incoming.data() + readAt, length);
        readAt += length;
        return 0;
    }
};

}  // namespace hlx::test
