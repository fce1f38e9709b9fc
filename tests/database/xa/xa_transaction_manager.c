/* A transaction manager written in C against hlx/hlx_xa.h alone: it takes the switch from
 * GetXaSwitch and drives whole transactions through it from two threads. With two open strings each
 * thread has its own RMID and runs start, end, prepare and commit (and start, end, rollback); with
 * one, both threads share the RMID, and the second one commits xids the host never saw (XAER_NOTA):
 * a reply taken by the wrong call shows as a code the thread did not expect. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "hlx/hlx_xa.h"

typedef struct worker {
    hlx_xa_switch* sw;
    int32_t rmid;
    int unknownOnly;
    int32_t rounds;
    int failures;
    char report[160];
} worker;

static void xid_of(hlx_xa_xid* xid, const worker* w, int32_t round) {
    char gtrid[HLXXA_MAXGTRIDSIZE];
    int n = snprintf(gtrid, sizeof gtrid, "tm-%d-%d-%d", (int)w->rmid, w->unknownOnly, (int)round);
    memset(xid, 0, sizeof *xid);
    xid->formatID = 0x544D;
    xid->gtrid_length = n;
    xid->bqual_length = 2;
    memcpy(xid->data, gtrid, (size_t)n);
    memcpy(xid->data + n, "br", 2);
}

static void check(worker* w, const char* what, int32_t round, int32_t got, int32_t expected) {
    if (got == expected) return;
    if (w->failures++ == 0) {
        snprintf(w->report, sizeof w->report, "rmid %d round %d: %s gave %d, expected %d", (int)w->rmid, (int)round,
                 what, (int)got, (int)expected);
    }
}

static void* run(void* argument) {
    worker* w = (worker*)argument;
    int32_t round;
    for (round = 0; round < w->rounds; ++round) {
        hlx_xa_xid xid;
        xid_of(&xid, w, round);
        if (w->unknownOnly) {
            check(w, "commit of an unknown xid", round, w->sw->xa_commit_entry(&xid, w->rmid, 0), HLXXA_NOTA);
            check(w, "end of an unknown xid", round, w->sw->xa_end_entry(&xid, w->rmid, 0), HLXXA_NOTA);
            continue;
        }
        check(w, "start", round, w->sw->xa_start_entry(&xid, w->rmid, 0), HLXXA_OK);
        check(w, "end", round, w->sw->xa_end_entry(&xid, w->rmid, 0), HLXXA_OK);
        if (round % 3 == 2) {
            check(w, "rollback", round, w->sw->xa_rollback_entry(&xid, w->rmid, 0), HLXXA_OK);
            continue;
        }
        check(w, "prepare", round, w->sw->xa_prepare_entry(&xid, w->rmid, 0), HLXXA_OK);
        check(w, "commit", round, w->sw->xa_commit_entry(&xid, w->rmid, 0), HLXXA_OK);
    }
    return NULL;
}

int xa_tm_run(const char* open1, int32_t rmid1, const char* open2, int32_t rmid2, int32_t rounds, char* report,
              uint32_t reportSize);

int xa_tm_run(const char* open1, int32_t rmid1, const char* open2, int32_t rmid2, int32_t rounds, char* report,
              uint32_t reportSize) {
    hlx_xa_switch* sw = NULL;
    worker workers[2];
    pthread_t threads[2];
    hlx_xa_xid found[8];
    char openString[HLXXA_OPEN_STRING_SIZE];
    int failures = 0;
    int i;
    report[0] = '\0';
    if (GetXaSwitch(0, &sw) != HLXXA_OK || strcmp(sw->name, "Orvalis") != 0) {
        snprintf(report, reportSize, "no switch");
        return 1;
    }
    snprintf(openString, sizeof openString, "%s", open1);
    if (sw->xa_open_entry(openString, rmid1, 0) != HLXXA_OK) {
        snprintf(report, reportSize, "open of rmid %d failed", (int)rmid1);
        return 1;
    }
    if (open2 != NULL) {
        snprintf(openString, sizeof openString, "%s", open2);
        if (sw->xa_open_entry(openString, rmid2, 0) != HLXXA_OK) {
            snprintf(report, reportSize, "open of rmid %d failed", (int)rmid2);
            sw->xa_close_entry(openString, rmid1, 0);
            return 1;
        }
    }
    for (i = 0; i < 2; ++i) {
        memset(&workers[i], 0, sizeof workers[i]);
        workers[i].sw = sw;
        workers[i].rmid = i == 0 ? rmid1 : rmid2;
        workers[i].unknownOnly = i == 1 && open2 == NULL;
        workers[i].rounds = rounds;
        pthread_create(&threads[i], NULL, run, &workers[i]);
    }
    for (i = 0; i < 2; ++i) {
        pthread_join(threads[i], NULL);
        if (workers[i].failures != 0 && failures == 0) snprintf(report, reportSize, "%s", workers[i].report);
        failures += workers[i].failures;
    }
    /* Nothing is left prepared. */
    if (sw->xa_recover_entry(found, 8, rmid1, 0x01000000) != 0) {
        if (failures++ == 0) snprintf(report, reportSize, "recover found prepared xids");
    }
    sw->xa_close_entry(openString, rmid1, 0);
    if (open2 != NULL) sw->xa_close_entry(openString, rmid2, 0);
    return failures;
}
