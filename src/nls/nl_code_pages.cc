/*
 * Works out which PC code pages and which host CCSID apply, keeping no state of its own. A nonzero
 * configured number wins, and only a zero sends the getters on to the operating system, a system's
 * stored CCSID or the table. The host lookup ends by mapping the current ANSI code page, so a
 * changed ANSI setting can change the host answer too.
 */
#include "nls/nl_code_pages.h"

#include <string_view>

#include "config/pi_co_comm_cfg.h"
#include "nls/convert/nl_ccsid_catalogue.h"
#include "nls/nl_decimal_text.h"
#include "nls/nls_codes.h"
#include "nls/pi_nl_cfg.h"
#include "os/code_pages.h"

namespace {

using hlx::nls::rc::kNullPointer;
using hlx::nls::rc::kNoHostCcsidForCodePage;
constexpr uint32_t kFallbackHostCcsid = 500;

struct AnsiToHost {
    uint32_t ansiCodePage;
    uint32_t hostCcsid;
};

constexpr AnsiToHost kAnsiToHost[] = {
    {874, 838},   {932, 5026},  {936, 1388},  {949, 933},   {950, 937},   {1250, 870},  {1251, 1025}, {1252, 500},
    {1253, 875},  {1254, 1026}, {1255, 424},  {1256, 420},  {1257, 1112}, {1258, 1130}, {1361, 933},
};

uint32_t configuredNumber(const PiString& text) { return nlDecimalValue(std::string_view(text)); }

}  // namespace

uint32_t hlxNL_CodePageGet(uint32_t* codePage) {
    if (codePage == nullptr) return 0;
    *codePage = configuredNumber(theNlCfg.getOemCodepage());
    if (*codePage == 0) *codePage = hlx::os::getOEMCP();
    return 0;
}

uint32_t hlxNL_ANSICodePageGet(uint32_t* codePage) {
    if (codePage == nullptr) return 0;
    *codePage = configuredNumber(theNlCfg.getAnsiCodepage());
    if (*codePage == 0) *codePage = hlx::os::getACP();
    return 0;
}

uint32_t nlHostCcsidOfAnsiCodePage(uint32_t ansiCodePage, uint32_t* ccsid) {
    for (const AnsiToHost& row : kAnsiToHost) {
        if (row.ansiCodePage == ansiCodePage) {
            *ccsid = row.hostCcsid;
            return 0;
        }
    }
    *ccsid = kFallbackHostCcsid;
    // The stored number is usable although the code is not 0: code page 1252 gives 500 with 0,
    // while 437, which has no row, gives 500 with this code.
    return kNoHostCcsidForCodePage;
}

uint32_t hlxNL_HostCCSIDGet(const char* systemName, uint32_t* ccsid) {
    // Unlike the two code-page getters, which return 0 for a null pointer, this one reports it.
    if (ccsid == nullptr) return kNullPointer;
    *ccsid = configuredNumber(theNlCfg.getEbcdicCodepage());
    if (*ccsid != 0) return 0;
    uint32_t stored = 0;
    // A failed read counts as nothing stored, whatever it left in the variable, so the lookup goes
    // on to the table.
    if (PiCoCommCfg().getSystemHostCCSID(systemName, &stored) != 0) stored = 0;
    *ccsid = stored;
    if (stored != 0) return 0;
    uint32_t ansi = 0;
    hlxNL_ANSICodePageGet(&ansi);
    return nlHostCcsidOfAnsiCodePage(ansi, ccsid);
}

uint32_t nlInitCodePages(uint32_t* ansiCodePage) {
    uint32_t ansi = 0;
    hlxNL_ANSICodePageGet(&ansi);
    if (ansiCodePage != nullptr) *ansiCodePage = ansi;
    uint32_t current = 0;
    hlxNL_CodePageGet(&current);
    return current;
}

uint32_t nlDbcsPartCcsid(uint32_t ccsid) { return nlCcsidDescriptor(ccsid)->dbcsPart; }

uint32_t nlSbcsPartCcsid(uint32_t ccsid) {
    const uint32_t part = nlCcsidDescriptor(ccsid)->sbcsPart;
    return part != 0 ? part : ccsid;
}
