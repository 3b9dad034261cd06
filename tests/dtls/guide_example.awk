# Makes a C file of the DTLS examples in docs/guide.md, so that the tests run the guide's own code. Of the first
# example it takes the functions as they stand, and the lines after its "..." (what it does to a socket) as the body
# of guide_dtls_socket(soc, fd); the second, a handshake loop, becomes guide_dtls_handshake(soc, fd), which returns
# its status.
#
#     awk -v out=guide_example.c -f guide_example.awk docs/guide.md

BEGIN {
    print "/* Made from docs/guide.md by tests/dtls/guide_example.awk. */" > out
    print "#include <errno.h>" > out
    print "#include <poll.h>" > out
    print "#include <sys/socket.h>" > out
    print "#include <sys/time.h>\n" > out
    print "#include <zelssl.h>\n" > out
    print "void guide_dtls_socket(zel_handle soc, int fd);" > out
    print "int guide_dtls_handshake(zel_handle soc, int fd);\n" > out
}

/^## / { section = $0 == "## DTLS" }
section && /^```c$/ {
    code = 1
    if (++block == 2) print "\nint guide_dtls_handshake(zel_handle soc, int fd) {" > out
    next
}
code && /^```/ {
    code = 0
    if (block <= 2) print (block == 1 ? "}" : "    return status;\n}") > out
    next
}
!code || block > 2 { next }

block == 1 && /^static / { top = 1 }
top { print > out; if (/^}/) { top = 0; ++functions }; next }
block == 1 && /^ *\.\.\. *$/ { socket = 1; print "\nvoid guide_dtls_socket(zel_handle soc, int fd) {" > out; next }
block == 2 || socket { print "    " $0 > out }

END {
    if (functions < 2 || !socket || block < 2) {
        print "guide_example.awk: the guide's DTLS section lacks its two functions, its \"...\" or its loop" > "/dev/stderr"
        exit 1
    }
}
