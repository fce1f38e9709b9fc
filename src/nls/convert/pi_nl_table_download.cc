// The conversion-table download: a missing table file is asked of the host's central server through
// the system object the converter was given, and written to the common writable directory.
//
// The connection itself comes from the system objects (NlSystemsProvider::openCentral); everything
// else (the named mutex per file, the attribute exchange, the request, the checks of the reply, the
// file) is here. The reply's lengths are checked before they are used: a reply may claim at most the
// largest table, its parameter must lie inside the data, and a table is saved only at the exact size
// of the pair's form.
#include <string>

#include "nls/convert/nl_ccsid_catalogue.h"
#include "nls/convert/nl_central_connection.h"
#include "nls/convert/nl_cntb_layout.h"
#include "nls/convert/nl_convert_codes.h"
#include "nls/convert/nl_convert_providers.h"
#include "nls/convert/pi_nl_cntb_datastreams.h"
#include "nls/convert/pi_nl_conversion_table.h"
#include "os/shared_files.h"
#include "platform/client_code_pages.h"
#include "platform/datastream_layout.h"
#include "platform/pi_co_mutex.h"
#include "service/error_handles.h"
#include "service/pi_nl_mri_dll.h"
#include "service/trace_stream.h"

namespace cntb = hlx::nls::cntb;

namespace {

constexpr uint32_t kDownloadFailed = 6104;

// Message 1907 with the first "%1" and "%2" replaced by the CCSIDs.
std::string resourceText(uint32_t source, uint32_t target) {
    PiString text;
    hlxComMsgDll.gets(text, kNlMsgDownloadResource);
    std::string result(text.data(), text.size());
    const auto replace = [&result](const char* marker, uint32_t value) {
        const size_t at = result.find(marker);
        if (at != std::string::npos) result.replace(at, 2, std::to_string(value));
    };
    replace("%1", source);
    replace("%2", target);
    return result;
}

// The named mutex of one table file, held for the life of the object; released and closed on every
// way out.
class FileMutex {
  public:
    explicit FileMutex(const char* fileName) {
        mutex_.CreateMutex(fileName);
        mutex_.LockMutex();
    }
    ~FileMutex() {
        mutex_.ReleaseMutex();
        mutex_.CloseMutex();
    }
    FileMutex(const FileMutex&) = delete;
    FileMutex& operator=(const FileMutex&) = delete;

  private:
    PiCoMutex mutex_;
};

}  // namespace

uint32_t PiNlConversionTable::download(const std::string& path) {
    FileMutex lock(fileName_);
    {
        hlx::os::SharedFileReader existing;
        if (existing.open(path) == 0) {
            // Another thread or process wrote it while this one waited.
            logNlMessage(kNlMsgTableAppeared, 2, 0, fileName_, nullptr, nullptr, nullptr, nullptr);
            return 0;
        }
    }
    if (system_ == nullptr) {
        logNlMessage(kNlMsgNoSystem, 2, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        return kDownloadFailed;
    }
    // The file is written whole at save (a temporary file renamed into place), so there is no file to
    // create here: a directory that cannot be written fails the save.
    const std::unique_ptr<NlCentralConnection> connection =
        hlx::nls::providedOpenCentral(system_, resourceText(sourceCcsid_, targetCcsid_));
    const std::string systemName = connection != nullptr ? connection->systemName() : std::string();
    logNlMessage(kNlMsgDownloading, 0, 0, systemName.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (connection != nullptr && connection->hasServerHandle() && exchangeAttributes(*connection) == 0) {
        return fetch(*connection, path);
    }
    logNlMessage(kNlMsgDownloadFailed, 2, 0, systemName.c_str(), nullptr, nullptr, nullptr, nullptr);
    return kDownloadFailed;
}

uint32_t PiNlConversionTable::exchangeAttributes(NlCentralConnection& connection) {
    if (connection.serverDataLength() >= hlx::datastream::kHeaderSize) return 0;
    uint32_t clientCcsid = cntb::kExchangeDefaultCcsid;
    if (const uint32_t codePage = hlx::platform::clientCurrentCodePage(); codePage != 0) {
        clientCcsid = nlCodePageToCcsid(codePage);
    }
    uint8_t request[cntb::kExchangeSize];
    nlBuildExchangeAttributes(request, clientCcsid);
    if (const uint32_t rc = connection.send(request, cntb::kExchangeSize); rc != 0) return rc;
    uint8_t reply[cntb::kExchangeReplyMax] = {};
    uint32_t received = 0;
    const uint32_t rc = connection.receive(reply, hlx::datastream::kHeaderSize, cntb::kExchangeReplyMax, &received);
    // Kept whether or not the receive succeeded, with the length it reports (never beyond the buffer).
    connection.setServerData(reply, received < cntb::kExchangeReplyMax ? received : cntb::kExchangeReplyMax);
    return rc;
}

uint32_t PiNlConversionTable::fetch(NlCentralConnection& connection, const std::string& path) {
    // A reply without a table ends the download with 6104 after message 4021, without 2004.
    bool noTable = false;
    const auto exchange = [&]() -> uint32_t {
        PiNlCntbRequest request(connection.nextCorrelationId(), sourceCcsid_, targetCcsid_, 1);
        PiByteBuffer out;
        if (const uint32_t rc = request.build(out); rc != 0) return rc;
        if (const uint32_t rc = connection.send(out.data(), out.length()); rc != 0) return rc;
        uint8_t header[hlx::datastream::kHeaderSize];
        uint32_t received = 0;
        if (const uint32_t rc = connection.receive(header, sizeof header, sizeof header, &received); rc != 0) {
            return rc;
        }
        PiNlCntbReply reply;
        PiByteBuffer data;
        if (received != sizeof header) return kNlMsgDownloadFailed;
        if (const uint32_t rc = reply.check(header, data); rc != 0) return rc;
        if (const uint32_t rc = connection.receive(data.data(), data.length(), data.length(), &received); rc != 0) {
            return rc;
        }
        if (received != data.length()) return kNlMsgDownloadFailed;
        if (const int32_t codes = reply.checkRc(data); codes != 0) return static_cast<uint32_t>(codes);
        if (reply.tableLength() == 0) {
            logNlMessage(kNlMsgBadParameter, 2, 0, "National Language Support", toDec(__LINE__), __FILE_NAME__,
                         __DATE__ " " __TIME__, "1");
            noTable = true;
            return kDownloadFailed;
        }
        // Only a table of the pair's exact size is written: a converter indexes with what it holds.
        if (reply.tableLength() != parameterLength(sourceCcsid_, targetCcsid_)) return kNlMsgDownloadFailed;
        if (const uint32_t rc = save(reply.tableParameter(), reply.tableLength(), path); rc != 0) return rc;
        logNlMessage(kNlMsgDownloaded, 0, 0, fileName_, nullptr, nullptr, nullptr, nullptr);
        return 0;
    };
    const uint32_t rc = exchange();
    if (rc != 0 && !noTable) {
        const std::string systemName = connection.systemName();
        logNlMessage(kNlMsgDownloadFailed, 2, 0, systemName.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    return rc;
}
