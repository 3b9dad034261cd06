/*
 * Connects to a TLS server, proves that it is the host we meant, sends a line and prints the answer.
 *
 *     KEYSTORE_PASSWORD=... example_client TRUSTED.p12 HOST PORT MESSAGE
 */

#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zelssl.h>

/* Without this list TLS 1.2 would prefer suites that have no forward secrecy. */
static const char tls12_suites[] =
    "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256,TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256,"
    "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384,TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384";

/* Ends the process on any failure, so the code after each call may rely on its success. */
static void check(int status, const char* what) {
    if (status == ZEL_OK) return;
    fprintf(stderr, "%s: %s (%s)\n", what, zel_strerror(status), zel_msgerror(status));
    exit(EXIT_FAILURE);
}

/* Settings must come before zel_environment_init(), which opens the key store, forgets the
   password and fixes the configuration. A length of 0 marks a zero-terminated text. */
static zel_handle open_environment(const char* key_store, const char* password) {
    zel_handle env;
    check(zel_environment_open(&env), "open environment");
    check(zel_attribute_set_buffer(env, ZEL_KEYRING_FILE, key_store, 0), "key store");
    check(zel_attribute_set_buffer(env, ZEL_KEYRING_PW, password, 0), "password");

    /* A fresh environment stops at TLS 1.1. Enabling TLS 1.3 rules out SSL 2.0 and 3.0. */
    check(zel_attribute_set_enum(env, ZEL_PROTOCOL_TLSV13, ZEL_TRUE), "TLS 1.3");
    check(zel_attribute_set_enum(env, ZEL_PROTOCOL_TLSV12, ZEL_TRUE), "TLS 1.2");
    /* TLS 1.1 and 1.0 are on by default, so they have to be switched off explicitly. */
    check(zel_attribute_set_enum(env, ZEL_PROTOCOL_TLSV11, ZEL_FALSE), "TLS 1.1");
    check(zel_attribute_set_enum(env, ZEL_PROTOCOL_TLSV10, ZEL_FALSE), "TLS 1.0");
    check(zel_attribute_set_buffer(env, ZEL_TLSV12_CIPHER_SPECS_EX, tls12_suites, 0), "suites");
    check(zel_attribute_set_enum(env, ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE, ZEL_TRUE), "master secret");

    check(zel_environment_init(env), "initialise environment");
    return env;
}

/* Returns a connected descriptor that the caller must close, or -1 if the name does not resolve or
   no address accepts. */
static int connect_to(const char* host, const char* port) {
    /* The family stays zero, which is AF_UNSPEC, so both IPv4 and IPv6 addresses are tried. */
    const struct addrinfo hints = {.ai_socktype = SOCK_STREAM};
    struct addrinfo* addresses;
    int fd = -1;
    if (getaddrinfo(host, port, &hints, &addresses) != 0) return -1;
    for (const struct addrinfo* address = addresses; address && fd < 0; address = address->ai_next) {
        fd = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (fd >= 0 && connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
            close(fd);
            /* Resetting fd keeps the loop going to the next address; a descriptor left at 0 or
               above would end it as a success. */
            fd = -1;
        }
    }
    freeaddrinfo(addresses);
    return fd;
}

/* Returns a socket only after both the handshake and the host name check have passed; otherwise
   the process exits. */
static zel_handle secure(zel_handle env, int fd, const char* host) {
    zel_handle soc;
    const char* matched;
    int length;
    check(zel_secure_soc_open(env, &soc), "open socket");
    check(zel_attribute_set_numeric_value(soc, ZEL_FD, fd), "descriptor");
    /* This attribute counts the terminating zero: a name of 11 characters needs length 12, and 0
       or 11 would be refused. */
    check(zel_attribute_set_buffer(soc, ZEL_SSL_EXTN_SERVERNAME_REQUEST, host, (int)strlen(host) + 1), "server name");
    /* Only registers the name to compare with the certificate. A mismatch does not fail the
       handshake, so the result is read afterwards. */
    check(zel_attribute_set_buffer(soc, ZEL_HOST_URI_REFID, host, 0), "expected name");
    check(zel_secure_soc_init(soc), "handshake");

    /* The handshake has proved that a trusted CA vouches for the peer, but not for which name. */
    check(zel_attribute_get_buffer(soc, ZEL_HOST_MATCHED_ID, &matched, &length), "host name");
    /* A mismatch comes back as ZEL_OK with an empty value, which check() lets through. */
    if (length == 0) {
        fprintf(stderr, "the server's certificate is not for %s\n", host);
        exit(EXIT_FAILURE);
    }
    return soc;
}

static void print_attribute(zel_handle soc, const char* label, int id) {
    const char* value;
    int length;
    check(zel_attribute_get_buffer(soc, id, &value, &length), label);
    /* The text belongs to the library and is printed by its length, without relying on a
       terminating zero. */
    printf("%s: %.*s\n", label, length, value);
}

int main(int argc, char** argv) {
    const char* password = getenv("KEYSTORE_PASSWORD");
    /* Five arguments are the program name and the four from the usage line. */
    if (argc != 5 || !password) {
        fprintf(stderr, "usage: KEYSTORE_PASSWORD=... %s TRUSTED.p12 HOST PORT MESSAGE\n", argv[0]);
        return EXIT_FAILURE;
    }
    const char* host = argv[2];
    const char* message = argv[4];

    zel_handle env = open_environment(argv[1], password);
    const int fd = connect_to(host, argv[3]);
    if (fd < 0) {
        fprintf(stderr, "cannot connect to %s, port %s\n", host, argv[3]);
        return EXIT_FAILURE;
    }
    zel_handle soc = secure(env, fd, host);
    print_attribute(soc, "version", ZEL_CONNECT_SEC_TYPE);
    print_attribute(soc, "suite", ZEL_CONNECT_CIPHER_SPEC_EX);

    char answer[16384];
    int count;
    check(zel_secure_soc_write(soc, message, (int)strlen(message), &count), "write");
    /* One read returns what is available up to the buffer size, so a long answer may be printed
       only in part. The bytes carry no terminating zero, hence the use of count below. */
    check(zel_secure_soc_read(soc, answer, sizeof answer, &count), "read");
    printf("answer: %.*s\n", count, answer);

    /* Closing a socket sends nothing, so tell the peer first that the data has ended. */
    check(zel_secure_soc_misc(soc, ZEL_MISC_SEND_CLOSE), "close_notify");
    /* The order matters: a normal environment close requires its sockets to be closed first.
       Closing the secure socket leaves the descriptor open, so that is closed separately. */
    check(zel_secure_soc_close(&soc), "close socket");
    close(fd);
    check(zel_environment_close(&env), "close environment");
    return EXIT_SUCCESS;
}
