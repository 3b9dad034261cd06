/*
 * Gives the name and the message of a status.
 */
#include "common/status.h"
#include "zelssl.h"

const char* zel_strerror(int status) {
    return zel::statusName(status);
}

const char* zel_msgerror(int status) {
    return zel::statusMessage(status);
}
