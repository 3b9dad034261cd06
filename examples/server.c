/*
 * A TLS echo server on the loopback address, one client at a time. Port 0 picks a free one.
 *
 *     KEYSTORE_PASSWORD=... example_server KEYS.p12 LABEL PORT
 */

#include <arpa/inet.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zelssl.h>

/* The server's order decides, and the default one would put suites without forward secrecy first. */
static const char tls12_suites[] =
    "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256,TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256,"
    "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384,TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384";

static int succeeded(int status, const char* what) {
    if (status != ZEL_OK) fprintf(stderr, "%s: %s (%s)\n", what, zel_strerror(status), zel_msgerror(status));
    return status == ZEL_OK;
}

static void check(int status, const char* what) {
    if (!succeeded(status, what)) exit(EXIT_FAILURE);
}

static zel_handle open_environment(const char* key_store, const char* password, const char* label) {
    zel_handle env;
    check(zel_environment_open(&env), "open environment");
    check(zel_attribute_set_buffer(env, ZEL_KEYRING_FILE, key_store, 0), "key store");
    check(zel_attribute_set_buffer(env, ZEL_KEYRING_PW, password, 0), "password");
    check(zel_attribute_set_buffer(env, ZEL_KEYRING_LABEL, label, 0), "label");
    check(zel_attribute_set_enum(env, ZEL_SESSION_TYPE, ZEL_SERVER_SESSION), "role");

    /* A fresh environment stops at TLS 1.1. Enabling TLS 1.3 rules out SSL 2.0 and 3.0. */
    check(zel_attribute_set_enum(env, ZEL_PROTOCOL_TLSV13, ZEL_TRUE), "TLS 1.3");
    check(zel_attribute_set_enum(env, ZEL_PROTOCOL_TLSV12, ZEL_TRUE), "TLS 1.2");
    check(zel_attribute_set_enum(env, ZEL_PROTOCOL_TLSV11, ZEL_FALSE), "TLS 1.1");
    check(zel_attribute_set_enum(env, ZEL_PROTOCOL_TLSV10, ZEL_FALSE), "TLS 1.0");
    check(zel_attribute_set_buffer(env, ZEL_TLSV12_CIPHER_SPECS_EX, tls12_suites, 0), "suites");

    check(zel_environment_init(env), "initialise environment");
    return env;
}

static int listen_on(int port) {
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, (struct sockaddr*)&address, size) != 0 || listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, (struct sockaddr*)&address, &size) != 0) {
        perror("listen");
        exit(EXIT_FAILURE);
    }
    printf("listening on port %d\n", ntohs(address.sin_port));
    return fd;
}

/* Sends back whatever comes, until the client's close_notify, which the library answers with its own. */
static void echo(zel_handle soc) {
    char data[16384];
    long total = 0;
    int count, status;
    while ((status = zel_secure_soc_read(soc, data, sizeof data, &count)) == ZEL_OK) {
        if (!succeeded(zel_secure_soc_write(soc, data, count, &count), "write")) return;
        total += count;
    }
    if (status == ZEL_ERROR_SOCKET_CLOSED || succeeded(status, "read")) printf("echoed %ld bytes\n", total);
}

/* A client that fails ends only its own connection. */
static void serve(zel_handle env, int fd) {
    zel_handle soc;
    if (!succeeded(zel_secure_soc_open(env, &soc), "open socket")) return;
    if (succeeded(zel_attribute_set_numeric_value(soc, ZEL_FD, fd), "descriptor") &&
        succeeded(zel_secure_soc_init(soc), "handshake")) {
        echo(soc);
    }
    succeeded(zel_secure_soc_close(&soc), "close socket");
}

int main(int argc, char** argv) {
    const char* password = getenv("KEYSTORE_PASSWORD");
    if (argc != 4 || !password) {
        fprintf(stderr, "usage: KEYSTORE_PASSWORD=... %s KEYS.p12 LABEL PORT\n", argv[0]);
        return EXIT_FAILURE;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);

    zel_handle env = open_environment(argv[1], password, argv[2]);
    const int listener = listen_on(atoi(argv[3]));
    for (int fd; (fd = accept(listener, NULL, NULL)) >= 0; close(fd)) serve(env, fd);

    perror("accept");
    check(zel_environment_close(&env), "close environment");
    return EXIT_FAILURE;
}
