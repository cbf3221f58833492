/* SPDX-License-Identifier: MIT */
/* Shows what a Horix board reports: the smallest complete program using libhorix. */
#include <stdio.h>

#include <horix.h>

/* The board is named as on the original system; the library finds its endpoint socket. */
static const char* const kDefaultBoard = "\\\\.\\horixpci0";

/* Prints only on failure and returns 1 for a failed call, 0 for HORIX_OK, so callers can either
   add the result to a count or branch on it, where true means failed. */
static int Report(const char* what, int status)
{
    if (status != HORIX_OK) fprintf(stderr, "%s failed with status %d\n", what, status);
    return status != HORIX_OK;
}

int main(int argc, char** argv)
{
    const char* name = argc > 1 ? argv[1] : kDefaultBoard;
    HORIX_BoardObj* board = NULL;
    HORIX_PTR_EthernetItfObj itf;
    HORIX_TimeBcdObj now;
    HORIX_SS_RefObj refs;
    uint32_t modules = 0;
    uint32_t sync = 0;
    int failures = 0;

    if (Report("HORIX_open", HORIX_open(&board, name))) return 1;
    printf("board %s, properties %04X %04X\n", name, (unsigned)board->propsHigh, (unsigned)board->propsLow);

    failures += Report("HORIX_PTR_getNumInst", HORIX_PTR_getNumInst(board, &modules));
    /* The count is still 0 here unless the call just above failed; a step that adds failures
       earlier would also suppress this line. */
    if (failures == 0) printf("PTP modules: %u\n", (unsigned)modules);

    /* itf starts uninitialized, so its fields are read only in the success branch. */
    if (!Report("HORIX_PTR_getEthernetItf", HORIX_PTR_getEthernetItf(board, 0, &itf))) {
        printf("IP address: %03i.%03i.%03i.%03i, DHCP: %s\n", itf.ipAddress[0], itf.ipAddress[1],
               itf.ipAddress[2], itf.ipAddress[3], itf.dhcpEnabled ? "Yes" : "No");
    } else {
        ++failures;
    }

    /* BCD fields print as the digits they hold. */
    if (!Report("HORIX_CS_getTimeBcd", HORIX_CS_getTimeBcd(board, &now))) {
        /* Hexadecimal conversions print BCD unchanged: a year held as 0x2024 comes out as 2024.
           The last two fields join into a six-digit fraction of a second. */
        printf("board time: %04X-%03X %02X:%02X:%02X.%03X%03X\n", (unsigned)now.year, (unsigned)now.dayOfYear,
               (unsigned)now.hour, (unsigned)now.minute, (unsigned)now.second, (unsigned)now.millisecond,
               (unsigned)now.microsecond);
    } else {
        ++failures;
    }

    /* A failed first call skips the second, so this pair adds at most one failure. */
    if (!Report("HORIX_SS_getRef", HORIX_SS_getRef(board, &refs)) &&
        !Report("HORIX_SS_getSync", HORIX_SS_getSync(board, &sync))) {
        printf("references: time %s, PPS %s, synchronised: %s\n", refs.timeRef, refs.ppsRef, sync ? "Yes" : "No");
    } else {
        ++failures;
    }

    /* A failed close also makes the exit code 1. */
    failures += Report("HORIX_close", HORIX_close(board));
    return failures == 0 ? 0 : 1;
}
