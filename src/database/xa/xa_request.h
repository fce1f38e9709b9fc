// XaRequest: one XA request datastream (or the head of a reply) written by hand into a fixed buffer,
// with the builders of the three request forms: transaction verbs, recover and open.
//
// Layouts are those of xa_layout.h; every field is written with explicit byte order. Every header
// built takes the next value of one process-wide correlation counter (atomic: any thread may build).
// XaOpenOptions is the caller's 42-byte options record, kept as its bytes and read field by field.
#pragma once

#include <cstdint>
#include <string_view>

#include "database/xa/xa_layout.h"
#include "hlx/hlx_xa.h"

namespace hlx::xa {

// The options of an RMID: the 42 bytes of hlx_xa_open_options, all zero when none were given.
struct XaOpenOptions {
    static constexpr uint32_t kSize = 42;
    static constexpr uint32_t kMask = 0, kDbn = 4, kRmto = 23, kRmlk = 27, kTmn = 31;
    static constexpr uint32_t kDbnField = 19, kTmnField = 11;

    uint8_t bytes[kSize] = {};

    static XaOpenOptions from(const hlx_xa_open_options* options);
    uint32_t mask() const { return u32At(kMask); }
    uint32_t rmto() const { return u32At(kRmto); }
    uint32_t rmlk() const { return u32At(kRmlk); }
    // The names up to their first NUL within their fields (the whole field when it has none).
    std::string_view dbn() const { return textAt(kDbn, kDbnField); }
    std::string_view tmn() const { return textAt(kTmn, kTmnField); }
    // Whether the name field holds a NUL.
    bool dbnTerminated() const { return terminated(kDbn, kDbnField); }
    bool tmnTerminated() const { return terminated(kTmn, kTmnField); }

  private:
    uint32_t u32At(uint32_t offset) const;
    std::string_view textAt(uint32_t offset, uint32_t field) const;
    bool terminated(uint32_t offset, uint32_t field) const;
};

// The next correlation identifier (1 first).
uint32_t nextCorrelationId();
// The trace name of a request identifier ("xa_commit", ...).
const char* requestName(uint16_t requestId);

class XaRequest {
  public:
    uint8_t* bytes() { return buffer_; }
    const uint8_t* bytes() const { return buffer_; }
    // The total length as the header holds it.
    uint32_t length() const;

    void initHeader(uint32_t total, uint16_t requestId, uint16_t serverId);
    void initTemplate(uint16_t parameterCount);
    void initCodePoint(uint32_t offset, uint32_t ll, uint16_t codePoint);
    void addLength(uint32_t n);
    void addParameterCount(uint16_t n);
    void initXid(uint32_t offset, const hlx_xa_xid& xid);
    void initU32Parameter(uint32_t offset, uint16_t codePoint, uint32_t value);
    void initClientLevel(uint32_t offset);
    void initDatabaseName(uint32_t offset, std::string_view name);

    void buildTransaction(uint16_t requestId, const hlx_xa_xid& xid, int32_t rmid, uint32_t flags,
                          const XaOpenOptions* options);
    void buildRecover(int32_t rmid, int32_t count, uint32_t flags);
    void buildOpen(std::string_view databaseName);

  private:
    uint8_t buffer_[layout::kRequestMax] = {};
};

}  // namespace hlx::xa
