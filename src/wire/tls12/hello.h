#pragma once

// The hello bodies (RFC 5246, 7.4.1 and appendix E.2). Decode them from the body alone: the extension block
// is present exactly when bytes remain. Session ids of up to 255 bytes and trailing bytes pass.

#include "wire/tls12/extension_list.h"
#include "wire/tls12/record.h"

namespace zel::zelsslProtocolDissector {

/// The width of the length in front of a hello's extension block.
inline constexpr size_t kExtensionBlockLengthSize = 2;

/// gmt_unix_time and the 28 random bytes.
using SSLV3Random = zelsslDissector_FixedOpaque<sizeof(HelloRandom)>;
using SSLV3SessionID = zelsslDissector_Length1ByteVector;
using SSLV3SingleCipherSuite = zelsslDissector_16Bits;
using SSLV3CipherSuites = zelsslDissector_List<2, SSLV3SingleCipherSuite>;
using SSLV3SingleCompressionMethod = zelsslDissector_8Bits;
using SSLV3CompressionMethods = zelsslDissector_Length1ByteVector;

struct SSLV3ClientHello {
    static constexpr HandshakeType kType = HandshakeType::ClientHello;

    SSLVersion client_version;
    SSLV3Random random;
    SSLV3SessionID session_id;
    SSLV3CipherSuites cipher_suites;
    SSLV3CompressionMethods compression_methods;
    SSLV3HelloExtensions extensions;
    ZEL_FIELDS(client_version, random, session_id, cipher_suites, compression_methods, extensions)
};

/// A received ClientHello that borrows from its body, for the handlers that answer it: the fields in wire order, and
/// the extension block as it stands, its length included, or empty when the hello has none. Only the lengths are judged
/// here; neither the block's extensions nor bytes after it, which are the handler's to refuse in its own way.
struct SSLV3ClientHelloFields {
    SSLVersion client_version;
    SSLV3Random random;
    zelsslDissector_Vector<1, ByteView> session_id;
    zelsslDissector_Vector<2, ByteView> cipher_suites;
    zelsslDissector_Vector<1, ByteView> compression_methods;
    ByteView extensions;

    void decode(zelsslData& in);
    /// Reads the extension block that ends the hello, if any, into `extensions`; what follows it stays unread.
    void decodeExtensionBlock(zelsslData& in);
};

struct SSLV3ServerHello {
    static constexpr HandshakeType kType = HandshakeType::ServerHello;

    SSLVersion server_version;
    SSLV3Random random;
    SSLV3SessionID session_id;
    SSLV3SingleCipherSuite cipher_suite = 0;
    SSLV3SingleCompressionMethod compression_method = 0;
    SSLV3HelloExtensions extensions;
    ZEL_FIELDS(server_version, random, session_id, cipher_suite, compression_method, extensions)
};

/// A received ServerHello that borrows from its body, for the client that handles it: the fields in wire order, and
/// all that follows them as it stands. The extension block there, and any bytes after it, are judged where the replies
/// are walked, after the suite and the compression method.
struct SSLV3ServerHelloFields {
    SSLVersion server_version;
    SSLV3Random random;
    zelsslDissector_Vector<1, ByteView> session_id;
    SSLV3SingleCipherSuite cipher_suite = 0;
    SSLV3SingleCompressionMethod compression_method = 0;
    ByteView extensions;

    void decode(zelsslData& in);
};

using SSLV2SingleCipherSpec = zelsslDissector_24Bits;
using SSLV2CipherSpecs = zelsslDissector_List<0, SSLV2SingleCipherSpec>;

/// CLIENT-HELLO without its record header. The three lengths travel ahead of the three values, and follow from
/// them. No value is judged, not even `msg`.
struct SSLV2ClientHello {
    zelsslDissector_8Bits msg = 1;
    SSLVersion client_version;
    SSLV2CipherSpecs cipher_specs;
    zelsslDissector_Opaque session_ID;
    zelsslDissector_Opaque challenge;

    void decode(zelsslData& in);
    void encode(zelsslWriter& out) const;
};

}  // namespace zel::zelsslProtocolDissector
