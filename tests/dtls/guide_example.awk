# Makes a C file of the DTLS examples in docs/guide.md, so that the tests run the guide's own code. The first example
# of the recommended settings becomes guide_recommended_settings(env). Of the DTLS section's first example it takes
# the functions as they stand, the lines before its "..." (what it does to an environment) as the body of
# guide_dtls_environment(env), and the lines after it (what it does to a socket) as the body of
# guide_dtls_socket(soc, fd). The second, a handshake loop, becomes guide_dtls_handshake(soc, fd), which returns its
# status; the third, a write cut to size, guide_dtls_write(soc, data, length), which returns its status too; the
# fourth, a function that renegotiates, stands as it is, and guide_dtls_renegotiate(soc, fd) calls it.
#
#     awk -v out=guide_example.c -f guide_example.awk docs/guide.md

BEGIN {
    print "/* Made from docs/guide.md by tests/dtls/guide_example.awk. */" > out
    print "#include <errno.h>" > out
    print "#include <poll.h>" > out
    print "#include <sys/socket.h>" > out
    print "#include <sys/time.h>\n" > out
    print "#include <zelssl.h>\n" > out
    print "void guide_recommended_settings(zel_handle env);" > out
    print "void guide_dtls_environment(zel_handle env);" > out
    print "void guide_dtls_socket(zel_handle soc, int fd);" > out
    print "int guide_dtls_handshake(zel_handle soc, int fd);" > out
    print "int guide_dtls_write(zel_handle soc, const char *data, int length);" > out
    print "int guide_dtls_renegotiate(zel_handle soc, int fd);\n" > out
}

/^## / { section = $0 == "## DTLS" ? "dtls" : $0 == "## Recommended settings" ? "settings" : "" }

section == "settings" && /^```c$/ && !settings {
    settings = 1
    print "void guide_recommended_settings(zel_handle env) {" > out
    next
}
settings == 1 && /^```/ { settings = 2; print "}\n" > out; next }
settings == 1 { print "    " $0 > out; next }

section == "dtls" && /^```c$/ {
    code = 1
    ++block
    if (block == 2) print "\nint guide_dtls_handshake(zel_handle soc, int fd) {" > out
    if (block == 3) {
        print "\nint guide_dtls_write(zel_handle soc, const char *data, int length) {" > out
        print "    int status = ZEL_OK;" > out
    }
    if (block == 4) print "" > out
    next
}
code && /^```/ {
    code = 0
    if (block == 1) print "}" > out
    if (block == 2 || block == 3) print "    return status;\n}" > out
    if (block == 4) {
        print "\nint guide_dtls_renegotiate(zel_handle soc, int fd) {" > out
        print "    return " renegotiate "(soc, fd);\n}" > out
    }
    next
}
!code || block > 4 { next }

# The functions stand at file scope.
(block == 1 || block == 4) && /^static / {
    top = 1
    if (block == 4) { renegotiate = $0; sub(/^static int /, "", renegotiate); sub(/\(.*/, "", renegotiate) }
}
top { print > out; if (/^}/) { top = 0; ++functions }; next }
block == 1 && /^ *\.\.\. *$/ { socket = 1; print "}\n\nvoid guide_dtls_socket(zel_handle soc, int fd) {" > out; next }
block == 1 && !environment && /^ *$/ { next }
block == 1 && !environment { environment = 1; print "\nvoid guide_dtls_environment(zel_handle env) {" > out }
block <= 3 { print "    " $0 > out }

END {
    if (!settings || functions < 3 || !environment || !socket || block < 4 || renegotiate == "") {
        print "guide_example.awk: the guide lacks its recommended settings, or its DTLS section its two functions, " \
              "its \"...\", its loop, its write or its renegotiation" > "/dev/stderr"
        exit 1
    }
}
