/* hlx_xa.h: the XA resource manager of libhlxcore (hlxXA_ and GetXaSwitch): the switch record that a
 * transaction manager drives distributed transactions through, against the database server of a host
 * system, and the two calls with which a database client registers a resource-manager id (RMID) and
 * obtains the open string for it.
 *
 * Plain C (C99 and later, or C++). The calls return the X/Open XA codes (HLXXA_ below) or a code the
 * host returned.
 *
 * Layout: the xid (hlx_xa_xid) and the switch (hlx_xa_switch) use 32-bit integers, int32_t, as the
 * host and the library define them: an xid is 140 bytes. This is NOT the LP64 layout of the XA
 * standard's own xa.h, whose `long` fields make an XID of 152 bytes and whose switch differs likewise:
 * a transaction manager built against that header converts its XIDs field by field. The names here
 * carry the library's prefix, so that this header can be included beside a transaction manager's own
 * xa.h. */
#ifndef HLX_HLX_XA_H
#define HLX_HLX_XA_H

#include <stddef.h>

#include "hlxdefs.h"

/* Return codes (X/Open XA). */
#define HLXXA_OK 0
#define HLXXA_RDONLY 3
#define HLXXA_RMERR (-3)
#define HLXXA_NOTA (-4)
#define HLXXA_INVAL (-5)
#define HLXXA_PROTO (-6)
#define HLXXA_RMFAIL (-7)

#define HLXXA_XIDDATASIZE 128
#define HLXXA_MAXGTRIDSIZE 64
#define HLXXA_MAXBQUALSIZE 64
#define HLXXA_RMNAMESZ 32

/* The bits of hlx_xa_open_options.mask. */
#define HLXXA_OPT_DBN 0x01u
#define HLXXA_OPT_RMTO 0x02u
#define HLXXA_OPT_RMLK 0x04u
#define HLXXA_OPT_TMN 0x08u
#define HLXXA_OPT_START_BYTE 0x10u

/* The buffer hlxXA_addRMID writes the open string into must hold this many bytes. */
#define HLXXA_OPEN_STRING_SIZE 1139

/* An xid: format (-1: null xid), the lengths of the global transaction id and of the branch
 * qualifier, then the two, one after the other, in data. 140 bytes. */
typedef struct hlx_xa_xid {
    int32_t formatID;
    int32_t gtrid_length;
    int32_t bqual_length;
    char data[HLXXA_XIDDATASIZE];
} hlx_xa_xid;

/* The switch record (read only). */
typedef struct hlx_xa_switch {
    char name[HLXXA_RMNAMESZ];
    int32_t flags;
    int32_t version;
    int32_t (*xa_open_entry)(char* openString, int32_t rmid, int32_t flags);
    int32_t (*xa_close_entry)(char* closeString, int32_t rmid, int32_t flags);
    int32_t (*xa_start_entry)(hlx_xa_xid* xid, int32_t rmid, int32_t flags);
    int32_t (*xa_end_entry)(hlx_xa_xid* xid, int32_t rmid, int32_t flags);
    int32_t (*xa_rollback_entry)(hlx_xa_xid* xid, int32_t rmid, int32_t flags);
    int32_t (*xa_prepare_entry)(hlx_xa_xid* xid, int32_t rmid, int32_t flags);
    int32_t (*xa_commit_entry)(hlx_xa_xid* xid, int32_t rmid, int32_t flags);
    int32_t (*xa_recover_entry)(hlx_xa_xid* xids, int32_t count, int32_t rmid, int32_t flags);
    int32_t (*xa_forget_entry)(hlx_xa_xid* xid, int32_t rmid, int32_t flags);
    int32_t (*xa_complete_entry)(int32_t* handle, int32_t* result, int32_t rmid, int32_t flags);
} hlx_xa_switch;

/* The options of an RMID: 42 bytes without padding (rmto at offset 23, rmlk at 27); the library reads
 * them byte by byte. dbn and tmn are NUL-terminated within their fields. */
#if defined(__GNUC__)
#define HLXXA_PACKED __attribute__((packed))
#else
#define HLXXA_PACKED
#endif
typedef struct HLXXA_PACKED hlx_xa_open_options {
    uint32_t mask;  /* HLXXA_OPT_ bits: which fields below are set */
    char dbn[19];   /* database name, at most 18 characters */
    uint32_t rmto;  /* sent with every start request */
    uint32_t rmlk;  /* sent with every start request */
    char tmn[11];   /* transaction manager's name, at most 10 characters; only traced */
} hlx_xa_open_options;

#if defined(__cplusplus)
static_assert(sizeof(hlx_xa_xid) == 140, "an xid is 140 bytes");
static_assert(sizeof(hlx_xa_open_options) == 42, "the options are 42 bytes");
static_assert(offsetof(hlx_xa_open_options, rmto) == 23 && offsetof(hlx_xa_open_options, rmlk) == 27 &&
                  offsetof(hlx_xa_open_options, tmn) == 31,
              "the options' fields lie where the library reads them");
static_assert(offsetof(hlx_xa_switch, flags) == 32 && offsetof(hlx_xa_switch, xa_open_entry) == 40,
              "the switch's name is 32 characters");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(hlx_xa_xid) == 140, "an xid is 140 bytes");
_Static_assert(sizeof(hlx_xa_open_options) == 42, "the options are 42 bytes");
_Static_assert(offsetof(hlx_xa_open_options, rmto) == 23 && offsetof(hlx_xa_open_options, rmlk) == 27 &&
                   offsetof(hlx_xa_open_options, tmn) == 31,
               "the options' fields lie where the library reads them");
_Static_assert(offsetof(hlx_xa_switch, flags) == 32 && offsetof(hlx_xa_switch, xa_open_entry) == 40,
               "the switch's name is 32 characters");
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The switch record into *sw (flags: not used). HLXXA_INVAL for a null sw. */
HLX_API int32_t GetXaSwitch(int32_t flags, hlx_xa_switch** sw);

/* Registers rmid for the service (5: the database server) of a system object (its handle) with the
 * options (null: none) and, when openString is not null, writes the open string for it (at most
 * HLXXA_OPEN_STRING_SIZE bytes, NUL-terminated; the password in it is only hidden, not protected:
 * keep the string as safely as the password). System 0 only replaces the options of a registered
 * rmid. HLXXA_INVAL for an object not signed on, a field without its NUL, a password with '"' or a
 * name with ';'; HLXXA_RMFAIL for an rmid already registered. */
HLX_API int32_t hlxXA_addRMID(int32_t rmid, uint32_t system, uint32_t service, const hlx_xa_open_options* options,
                              char* openString);
/* Removes rmid and gives back its use of the system object. */
HLX_API int32_t hlxXA_deleteRMID(int32_t rmid);

/* The ten entry points of the switch. */
HLX_API int32_t hlxXA_open(char* openString, int32_t rmid, int32_t flags);
HLX_API int32_t hlxXA_close(char* closeString, int32_t rmid, int32_t flags);
HLX_API int32_t hlxXA_start(hlx_xa_xid* xid, int32_t rmid, int32_t flags);
HLX_API int32_t hlxXA_end(hlx_xa_xid* xid, int32_t rmid, int32_t flags);
HLX_API int32_t hlxXA_rollback(hlx_xa_xid* xid, int32_t rmid, int32_t flags);
HLX_API int32_t hlxXA_prepare(hlx_xa_xid* xid, int32_t rmid, int32_t flags);
HLX_API int32_t hlxXA_commit(hlx_xa_xid* xid, int32_t rmid, int32_t flags);
HLX_API int32_t hlxXA_forget(hlx_xa_xid* xid, int32_t rmid, int32_t flags);
/* At most count xids into xids; the number returned, or a negative code. */
HLX_API int32_t hlxXA_recover(hlx_xa_xid* xids, int32_t count, int32_t rmid, int32_t flags);
/* Asynchronous operation is not offered: always HLXXA_PROTO. */
HLX_API int32_t hlxXA_complete(int32_t* handle, int32_t* result, int32_t rmid, int32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* HLX_HLX_XA_H */
