/*
 * zelssl: SSL 2.0 to TLS 1.3 and DTLS, as client or server, over a transport that the application owns.
 *
 * An application opens an environment, configures it and initialises it. It then opens one secure socket per
 * connection, which starts with a copy of the environment's connection settings:
 *
 *     zel_environment_open(&env);
 *     zel_attribute_set_buffer(env, ZEL_KEYRING_FILE, "keys.p12", 0);
 *     zel_attribute_set_buffer(env, ZEL_KEYRING_PW, password, 0);
 *     zel_attribute_set_enum(env, ZEL_PROTOCOL_TLSV12, ZEL_TRUE);
 *     zel_attribute_set_enum(env, ZEL_PROTOCOL_TLSV13, ZEL_TRUE);
 *     zel_environment_init(env);
 *
 *     zel_secure_soc_open(env, &soc);
 *     zel_attribute_set_numeric_value(soc, ZEL_FD, fd);
 *     zel_secure_soc_init(soc);                          (the handshake)
 *     zel_secure_soc_write(...), zel_secure_soc_read(...)
 *     zel_secure_soc_misc(soc, ZEL_MISC_SEND_CLOSE);     (close_notify)
 *     zel_secure_soc_close(&soc);
 *
 *     zel_environment_close(&env);
 *
 * Three things are easily overlooked. A fresh environment enables nothing above TLS 1.1. The handshake validates the
 * peer's chain but not its host name: set ZEL_HOST_URI_REFID and read ZEL_HOST_MATCHED_ID afterwards. And closing a
 * socket sends nothing to the peer.
 *
 * Threads: configure and initialise an environment from one thread; any number of threads may then run sockets on it.
 * One socket admits one reader and one writer at a time. No exception leaves the library, even if a callback throws.
 */

#ifndef ZELSSL_H
#define ZELSSL_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define ZEL_API __attribute__((visibility("default")))
#else
#define ZEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* clang-format off */

/** An environment or a secure socket. */
typedef void *zel_handle;

/* ---- Statuses ---------------------------------------------------------------------------------------------------- */

/** What the functions return. zel_strerror() gives the name of a status and zel_msgerror() its message. */
enum zel_status {
    ZEL_OK = 0, /* Success. */

    /* General */
    ZEL_INVALID_HANDLE = 1,                  /* Not a handle of the right kind, or another call is using this side of
                                                the socket. */
    ZEL_API_NOT_AVAILABLE = 2,               /* The library is not loaded. */
    ZEL_INTERNAL_ERROR = 3,                  /* Internal error. */
    ZEL_INSUFFICIENT_STORAGE = 4,            /* Out of memory. */
    ZEL_INVALID_STATE = 5,                   /* The handle is in the wrong state for this call. */
    ZEL_KEY_LABEL_NOT_FOUND = 6,             /* The key store has no such label. */
    ZEL_CERTIFICATE_NOT_AVAILABLE = 7,       /* The peer sent no certificate. */
    ZEL_ERROR_CERT_VALIDATION = 8,           /* Certificate validation failed. This status, ZEL_ERROR_UNKNOWN_ERROR
                                                from zel_validate_certificate_chain() and ZEL_ERROR_BAD_CERT from a
                                                handshake do not say why: zel_get_last_validation_error() gives the
                                                ZELVAL_ERROR status. */
    ZEL_ERROR_CRYPTO = 9,                    /* A cryptographic operation failed. */
    ZEL_ERROR_ASN = 10,                      /* Malformed ASN.1. */
    ZEL_ERROR_LDAP = 11,                     /* A directory operation failed. */
    ZEL_ERROR_UNKNOWN_ERROR = 12,            /* A failure that has no status of its own. */
    ZEL_INVALID_PARAMETER = 13,              /* An argument is not valid. */
    ZEL_ERROR_UNEXPECTED_INT_EXCEPTION = 14, /* Unexpected internal error. */
    ZEL_ERROR_NO_RESULT = 15,                /* There is no value to report. */

    /* Key store */
    ZEL_OPEN_CIPHER_ERROR = 101,              /* A cipher could not be set up. */
    ZEL_KEYFILE_IO_ERROR = 102,               /* The key store could not be read. */
    ZEL_KEYFILE_INVALID_FORMAT = 103,         /* The key store is malformed. */
    ZEL_KEYFILE_DUPLICATE_KEY = 104,          /* The key store holds a key twice. */
    ZEL_KEYFILE_DUPLICATE_LABEL = 105,        /* The key store holds a label twice. */
    ZEL_BAD_FORMAT_OR_INVALID_PASSWORD = 106, /* The key store is malformed or the password is wrong. */
    ZEL_KEYFILE_CERT_EXPIRED = 107,           /* A certificate in the key store has expired. */
    ZEL_ERROR_LOAD_ZELLIB = 108,              /* A library could not be loaded. */
    ZEL_PENDING_CLOSE_ERROR = 109,            /* The environment is closing. */
    ZEL_NO_KEYFILE_PASSWORD = 201,            /* No key store password was given. */
    ZEL_KEYRING_OPEN_ERROR = 202,             /* The key store could not be opened. */
    ZEL_RSA_TEMP_KEY_PAIR = 203,              /* A temporary RSA key could not be made. */
    ZEL_ERROR_LDAP_NO_SUCH_OBJECT = 204,      /* The directory has no such entry. */
    ZEL_ERROR_LDAP_INVALID_CREDENTIALS = 205, /* The directory refused the user or password. */
    ZEL_ERROR_BAD_INDEX = 206,                /* An index is out of range. */
    ZEL_ERROR_FIPS_NOT_SUPPORTED = 207,       /* FIPS mode is not available. */
    ZEL_ERROR_TRACE_CALLBACK_SET = 208,       /* An environment with a ZEL_TRACE_HOOK cannot be initialised. */

    /* Closing */
    ZEL_CLOSE_FAILED = 301,  /* The environment was closed, but not cleanly. */
    ZEL_ERROR_TIMEOUT = 302, /* Another call was still using the socket; close it again. */

    /* Handshake and protocol */
    ZEL_ERROR_BAD_DATE = 401,                       /* A certificate is outside its validity period. */
    ZEL_ERROR_NO_CIPHERS = 402,                     /* No protocol version or cipher suite in common. */
    ZEL_ERROR_NO_CERTIFICATE = 403,                 /* A certificate is needed and there is none. */
    ZEL_ERROR_BAD_CERTIFICATE = 404,                /* The peer's certificate is not acceptable. */
    ZEL_ERROR_UNSUPPORTED_CERTIFICATE_TYPE = 405,   /* The certificate type is not supported. */
    ZEL_ERROR_IO = 406,                             /* The transport failed. */
    ZEL_ERROR_BAD_KEYFILE_LABEL = 407,              /* No key has this label. */
    ZEL_ERROR_BAD_KEYFILE_PASSWORD = 408,           /* The key store password is wrong. */
    ZEL_ERROR_BAD_KEY_LEN_FOR_EXPORT = 409,         /* The key is too long for an export suite. */
    ZEL_ERROR_BAD_MESSAGE = 410,                    /* The peer sent a malformed or unexpected message. */
    ZEL_ERROR_BAD_MAC = 411,                        /* A record failed authentication. */
    ZEL_ERROR_UNSUPPORTED = 412,                    /* The peer asked for something unsupported. */
    ZEL_ERROR_BAD_CERT_SIG = 413,                   /* A certificate's signature is wrong. */
    ZEL_ERROR_BAD_CERT = 414,                       /* A certificate is malformed or was refused. */
    ZEL_ERROR_BAD_PEER = 415,                       /* The peer broke the protocol or gave up the handshake. */
    ZEL_ERROR_PERMISSION_DENIED = 416,              /* Permission denied. */
    ZEL_ERROR_SELF_SIGNED = 417,                    /* A self-signed certificate is not trusted. */
    ZEL_ERROR_NO_READ_FUNCTION = 418,               /* There is no read callback. */
    ZEL_ERROR_NO_WRITE_FUNCTION = 419,              /* There is no write callback. */
    ZEL_ERROR_SOCKET_CLOSED = 420,                  /* The peer closed the connection or sent a fatal alert; see
                                                       zel_secure_soc_read(). */
    ZEL_ERROR_BAD_V2_CIPHER = 421,                  /* Unknown SSL 2.0 cipher. */
    ZEL_ERROR_BAD_V3_CIPHER = 422,                  /* Unknown SSL 3.0 cipher. */
    ZEL_ERROR_BAD_SEC_TYPE = 423,                   /* Unknown security type. */
    ZEL_ERROR_BAD_SEC_TYPE_COMBINATION = 424,       /* The security types cannot be combined. */
    ZEL_ERROR_HANDLE_CREATION_FAILED = 425,         /* A handle could not be made. */
    ZEL_ERROR_INITIALIZATION_FAILED = 426,          /* Initialisation failed. */
    ZEL_ERROR_LDAP_NOT_AVAILABLE = 427,             /* No directory server can be reached. */
    ZEL_ERROR_NO_PRIVATE_KEY = 428,                 /* The certificate has no private key. */
    ZEL_ERROR_PKCS11_LIBRARY_NOTLOADED = 429,       /* The PKCS#11 driver could not be loaded. */
    ZEL_ERROR_PKCS11_TOKEN_LABELMISMATH = 430,      /* No token has this label. */
    ZEL_ERROR_PKCS11_TOKEN_NOTPRESENT = 431,        /* The token is absent. */
    ZEL_ERROR_PKCS11_TOKEN_BADPASSWORD = 432,       /* The token password is wrong. */
    ZEL_ERROR_INVALID_V2_HEADER = 433,              /* Malformed SSL 2.0 record header. */
    ZEL_CSP_OPEN_ERROR = 434,                       /* A cryptographic service provider could not be opened. */
    ZEL_CONFLICTING_ATTRIBUTE_SETTING = 435,        /* The setting contradicts an earlier one. */
    ZEL_UNSUPPORTED_PLATFORM = 436,                 /* Not available on this platform. */
    ZEL_PEERID_NOT_SET_ERROR = 437,                 /* There is no peer id. */
    ZEL_ERROR_INCORRECT_SESSION_TYPE = 438,         /* The session type does not allow this. */
    ZEL_ERROR_BAD_TLSV11_CIPHER = 439,              /* Unknown TLS 1.1 cipher. */
    ZEL_ERROR_PKCS11_DEVICE = 440,                  /* The token reported an error. */
    ZEL_ERROR_PKCS11_DEVICE_SEVERE = 441,           /* The token reported a severe error. */
    ZEL_ERROR_EMPTY_DATA_SEGMENT = 442,             /* The peer sent an empty record where none is allowed. */
    ZEL_ERROR_NO_RI_INDICATION = 443,               /* The peer does not support secure renegotiation (RFC 5746). */
    ZEL_ERROR_SEQNUM_EXHAUSTED = 444,               /* The record limit of the keys is reached. */
    ZEL_ERROR_BYTECOUNT_EXHAUSTED = 445,            /* The byte limit of the keys is reached. */
    ZEL_ERROR_OTHER_FATAL_ALERT = 446,              /* The peer sent a fatal alert that has no status of its own. */
    ZEL_ERROR_CERTIFICATE_INVALIDSIGALG = 447,      /* A certificate's signature algorithm is not allowed. */
    ZEL_ERROR_NO_APPLICATION_PROTOCOL = 448,        /* No application protocol in common. */
    ZEL_ERROR_NO_EXTENDEDMASTERSECRET_EXTENSION = 449, /* The extended master secret is required but was not
                                                          negotiated. */
    ZEL_ERROR_NO_ENCRYPTTHENMAC_EXTENSION = 450,    /* Encrypt-then-MAC is required but was not negotiated. */
    ZEL_ERROR_NO_LONG_TERM_SUPPORT_EXTENSION = 451, /* The long-term-support profile is required but was not
                                                       negotiated. */
    ZEL_ERROR_MISSING_EXTENSION = 452,              /* A required extension is missing. */
    ZEL_ERROR_UNSUPPORTED_EXTENSION = 453,          /* The peer sent an extension that was not offered. */
    ZEL_ERROR_ILLEGAL_PARAMETER = 454,              /* A field has an illegal value. */
    ZEL_ERROR_DECODE_ERROR = 455,                   /* A message could not be decoded. */
    ZEL_ERROR_DECRYPT_ERROR = 456,                  /* A signature or Finished message is wrong. */
    ZEL_ERROR_UNUSABLE_CERTIFICATE = 457,           /* The certificate cannot be used on this connection. */
    ZEL_ERROR_INVALID_KEYSIZE = 458,                /* A key is too small. */

    /* Input and output */
    ZEL_INVALID_BUFFER_SIZE = 501,     /* The length is negative or zero, or larger than one record: in DTLS
                                          ZEL_MTU in every mode, elsewhere with I/O events (see
                                          zel_secure_soc_write()). */
    ZEL_WOULD_BLOCK = 502,             /* The transport would block. */
    ZEL_ERROR_SSL_CLOSED = 503,        /* This side has already sent close_notify. */
    ZEL_ERROR_PROTOCOL_MISMATCH = 504, /* The peer speaks another protocol version. */

    /* Events: repeat the call when the event has happened */
    ZEL_EVENT_IO_WANT_READ = 550,     /* The transport must become readable. */
    ZEL_EVENT_IO_WANT_WRITE = 551,    /* The transport must become writable. */
    ZEL_EVENT_WANT_VALIDATE = 552,    /* A certificate validation must finish. */
    ZEL_EVENT_WANT_HANDSHAKE = 553,   /* The handshake must be driven on. */
    ZEL_EVENT_WANT_HANDLE_BUSY = 554, /* Never returned: a busy socket gives ZEL_INVALID_HANDLE. */

    /* Operations and sessions */
    ZEL_ERROR_NOT_SSLV3 = 601,              /* The operation needs SSL 3.0 or later. */
    ZEL_MISC_INVALID_ID = 602,              /* Unknown operation. */
    ZEL_ERROR_TOO_MANY_CERT_REQUESTS = 603, /* Too many post-handshake certificate requests. */
    ZEL_INVALID_SESSION = 604,              /* The cache does not hold the session. */
    ZEL_MISC_EX_INVALID_ID = 605,           /* Unknown operation of zel_environment_misc_ex(). */

    /* Attributes */
    ZEL_ATTRIBUTE_INVALID_ID = 701,                 /* This function and kind of handle have no such attribute. */
    ZEL_ATTRIBUTE_INVALID_LENGTH = 702,             /* The value's length is wrong. */
    ZEL_ATTRIBUTE_INVALID_ENUMERATION = 703,        /* The attribute does not take this value. */
    ZEL_ATTRIBUTE_INVALID_SID_CACHE = 704,          /* A session cache function is missing. */
    ZEL_ATTRIBUTE_INVALID_NUMERIC_VALUE = 705,      /* The number is out of range. */
    ZEL_CONFLICTING_VALIDATION_SETTING = 706,       /* A validation callback and pass-through authentication exclude
                                                       each other. */
    ZEL_AES_UNSUPPORTED = 707,                      /* AES is not available. */
    ZEL_PEERID_LENGTH_ERROR = 708,                  /* A peer id has at most 16 bytes. */
    ZEL_FIPS_CIPHER_INVALID_WHEN_FIPS_MODE_OFF = 709, /* The suite needs FIPS mode. */
    ZEL_CIPHER_INVALID_WHEN_FIPS_MODE_ON = 710,     /* FIPS mode needs at least one approved suite. */
    ZEL_CIPHER_INVALID_WHEN_SUITEB_MODE_ON = 711,   /* Suite B mode does not allow the suite. */
    ZEL_ATTRIBUTE_INSUFFICIENT_BUFFER_SIZE = 712,   /* The caller's buffer is too small. */

    /* Trace */
    ZEL_TRACE_STARTED = 1601,         /* Success of zel_start_trace(). */
    ZEL_TRACE_STOPPED = 1602,         /* Success of zel_stop_trace(). */
    ZEL_TRACE_NOT_STARTED = 1603,     /* There is no trace to stop. */
    ZEL_TRACE_ALREADY_STARTED = 1604, /* The trace is already running. */
    ZEL_TRACE_OPEN_FAILED = 1605,     /* The trace file could not be opened. */

    /* Certificate validation, as zel_get_last_validation_error() reports it */
    ZELVAL_ERROR_UNKNOWN_ERROR = 575001,            /* Unknown failure. */
    ZELVAL_ERROR_ASN_ERROR = 575002,                /* Malformed ASN.1. */
    ZELVAL_ERROR_KRY_ERROR = 575003,                /* A cryptographic operation failed. */
    ZELVAL_ERROR_DB_ERROR = 575004,                 /* The key store failed. */
    ZELVAL_ERROR_DIR_ERROR = 575005,                /* The directory failed. */
    ZELVAL_ERROR_INVALID_IMPL_LIBRARY = 575006,     /* Unusable validation library. */
    ZELVAL_ERROR_FAILED = 575007,                   /* Validation failed. */
    ZELVAL_ERROR_NO_APPROPRIATE_VALIDATOR = 575008, /* No validator applies. */
    ZELVAL_ERROR_ROOT_NOT_TRUSTED = 575009,         /* The root is not trusted. */
    ZELVAL_ERROR_NO_CHAIN_BUILT = 575010,           /* No chain leads to a trusted certificate. */
    ZELVAL_ERROR_SIGALG_MISMATCH = 575011,          /* The two signature algorithm fields differ. */
    ZELVAL_ERROR_SIGNATURE_MISMATCH = 575012,       /* A signature is wrong. */
    ZELVAL_ERROR_VER_EXCLUDES_UNIQUE_IDS = 575013,  /* Unique identifiers in a version 1 certificate. */
    ZELVAL_ERROR_VER_EXCLUDES_EXTNS = 575014,       /* Extensions in a version 1 or 2 certificate. */
    ZELVAL_ERROR_UNKNOWN_VERSION = 575015,          /* Unknown certificate version. */
    ZELVAL_ERROR_BAD_VALIDITY_RANGE = 575016,       /* The validity ends before it starts. */
    ZELVAL_ERROR_CERT_NOT_YET_VALID = 575017,       /* Not yet valid. */
    ZELVAL_ERROR_CERT_EXPIRED = 575018,             /* Expired. */
    ZELVAL_ERROR_UNKNOWN_CRIT_XTNS = 575019,        /* Unknown critical extension. */
    ZELVAL_ERROR_DUP_XTNS = 575020,                 /* An extension occurs twice. */
    ZELVAL_ERROR_DIRNAMES_DONT_MATCH = 575021,      /* The authority key identifier names another issuer. */
    ZELVAL_ERROR_SERIAL_NUMBERS_DONT_MATCH = 575022, /* The authority key identifier has another serial number. */
    ZELVAL_ERROR_KEY_IDS_DONT_MATCH = 575023,       /* The key identifiers differ. */
    ZELVAL_ERROR_UNRECOGNIZED_ISSUERALTNAME = 575024, /* Unknown form of issuer alternative name. */
    ZELVAL_ERROR_BASIC_CONTRAINTS_NOT_CA = 575025,  /* An issuer is not a CA. */
    ZELVAL_ERROR_PATHLENGTH_WITH_NONCA = 575026,    /* A path length on a certificate that is no CA. */
    ZELVAL_ERROR_BASIC_CONSTRAINTS_PATHLENGTH_EXCEEEDED = 575027, /* The chain is too long for a path length. */
    ZELVAL_ERROR_NO_SIGN_AUTH = 575028,             /* An issuer's key may not sign certificates. */
    ZELVAL_ERROR_NONCA_SIGNED = 575029,             /* Signed by a certificate that is no CA. */
    ZELVAL_ERROR_UNRECOGNIZED_SUBJECTALTNAME = 575030, /* Unknown form of subject alternative name. */
    ZELVAL_ERROR_INVALID_CHAIN = 575031,            /* The chain is not valid. */
    ZELVAL_ERROR_REVOKED_CERT = 575032,             /* Revoked. */
    ZELVAL_ERROR_UNRECOGNIZED_DISTRIBUTION_POINT = 575033, /* Unknown form of distribution point. */
    ZELVAL_ERROR_NAME_CHAINING_FAILED = 575034,     /* An issuer name does not match. */
    ZELVAL_ERROR_CERT_NOT_IN_CHAIN = 575035,        /* The certificate is not in the chain. */
    ZELVAL_ERROR_CRL_NOT_YET_VALID = 575036,        /* A CRL is not yet valid. */
    ZELVAL_ERROR_CRL_EXPIRED = 575037,              /* A CRL has expired. */
    ZELVAL_ERROR_VER_EXCLUDES_CRIT_EXTNS = 575038,  /* Critical extensions in a version 1 CRL. */
    ZELVAL_ERROR_UNKNOWN_CRL_DIST_PTS = 575039,     /* Unknown CRL distribution points. */
    ZELVAL_ERROR_NO_CRLS_FOR_CRL_DIST_PTS = 575040, /* No CRL was found at the distribution points. */
    ZELVAL_ERROR_INDIRECT_CRL_NOT_SUPPORTED = 575041, /* Indirect CRLs are not supported. */
    ZELVAL_ERROR_MISSING_ISSUING_DIST_POINT_NAME = 575042, /* A CRL does not name its distribution point. */
    ZELVAL_ERROR_DIST_PTS_DONT_MATCH = 575043,      /* A CRL belongs to another distribution point. */
    ZELVAL_ERROR_NO_AVAILABLE_CRL_DATASOURCE = 575044, /* No source of CRLs. */
    ZELVAL_ERROR_NULL_CA_SUBJECT = 575045,          /* A CA has an empty subject. */
    ZELVAL_ERROR_NAMES_DONT_CHAIN = 575046,         /* The names do not chain. */
    ZELVAL_ERROR_MISSING_SUBJECTALTNAME = 575047,   /* An empty subject without an alternative name. */
    ZELVAL_ERROR_UNIQUEID_MISMATCH = 575048,        /* The unique identifiers differ. */
    ZELVAL_ERROR_NAME_NOT_PERMITTED = 575049,       /* A name is outside the permitted subtrees. */
    ZELVAL_ERROR_NAME_EXCLUDED = 575050,            /* A name is in an excluded subtree. */
    ZELVAL_ERROR_CA_MISSING_CRITICAL_BASIC_CONSTRAINT = 575051, /* A CA lacks critical basic constraints. */
    ZELVAL_ERROR_NAME_CONSTRAINTS_NOT_CRITICAL = 575052, /* Name constraints are not critical. */
    ZELVAL_ERROR_NAME_CONSTRAINTS_MIN_NOT_ZERO = 575053, /* A name constraint has a minimum. */
    ZELVAL_ERROR_NAME_CONSTRAINTS_MAX_PRESENT = 575054, /* A name constraint has a maximum. */
    ZELVAL_ERROR_UNSUPPORTED_NAME_CONSTRAINT = 575055, /* Unsupported name constraint. */
    ZELVAL_ERROR_EMPTY_POLICY_CONSTRAINTS = 575056, /* Empty policy constraints. */
    ZELVAL_ERROR_BAD_CERT_POLICIES = 575057,        /* Malformed certificate policies. */
    ZELVAL_ERROR_CERT_POLICIES_NOT_ACCEPTABLE = 575058, /* No acceptable policy. */
    ZELVAL_ERROR_BAD_ACCEPTABLE_POLICIES = 575059,  /* Malformed set of acceptable policies. */
    ZELVAL_ERROR_POLICY_MAPPINGS_CRITICAL = 575060, /* Policy mappings are critical. */
    ZELVAL_ERROR_REVOCATIONSTATUS_UNDETERMINED = 575061, /* The revocation status could not be determined. */
    ZELVAL_ERROR_EXTKEYUSG_BADAUTH = 575062,        /* The extended key usage does not allow this role. */
    ZELVAL_ERROR_OCSP_UNKNOWNVERSION = 575063,      /* Unknown OCSP version. */
    ZELVAL_ERROR_OCSP_UNKNOWNRESPONSE = 575064,     /* Unknown OCSP response. */
    ZELVAL_ERROR_OCSP_BAD_KEYUSAGE_XTN = 575065,    /* The responder's key may not sign OCSP responses. */
    ZELVAL_ERROR_OCSP_BAD_NONCE = 575066,           /* The OCSP nonce is wrong. */
    ZELVAL_ERROR_OCSP_MISSING_NONCE = 575067,       /* The OCSP nonce is missing. */
    ZELVAL_ERROR_OCSP_NO_CLIENT = 575068,           /* There is no OCSP client. */
    ZELVAL_ERROR_INHIBITANYPOLICY_NOT_CRITICAL = 575069, /* inhibitAnyPolicy is not critical. */
    ZELVAL_ERROR_OCSP_OLDBUTGOOD = 575070,          /* A stale OCSP response says "good". */
    ZELVAL_ERROR_OCSP_OLDBUTREVOKED = 575071,       /* A stale OCSP response says "revoked". */
    ZELVAL_ERROR_INCORRECT_CURVE = 575072,          /* The curve is not allowed. */
    ZELVAL_ERROR_INCORRECT_KEYSIZE = 575073,        /* The key size is not allowed. */
    ZELVAL_ERROR_INCORRECT_SIGALG = 575074          /* The signature algorithm is not allowed. */
};

/* ---- Attributes -------------------------------------------------------------------------------------------------- */

/*
 * Each attribute is marked with the handles that take it, E (environment) and S (secure socket), and with "get" or
 * "set" if it works in one direction only. A socket starts with its environment's value. Defaults are in brackets.
 *
 * Unless it says "any time", an attribute is set before zel_environment_init() or zel_secure_soc_init(); later it
 * gives ZEL_INVALID_STATE. "C" marks a fact about the connection, which gives ZEL_INVALID_STATE while there is none.
 */

/**
 * For zel_attribute_set_buffer() and zel_attribute_get_buffer().
 *
 * Lists are separated by commas or blanks, and "NONE" empties those that may be empty. In the lists of labels and key
 * usages a backslash escapes a separator. "+0" marks a value whose length counts its terminating zero byte: there
 * the rule of zel_attribute_set_buffer() that a length of 0 stands for a zero-terminated text does not hold, and
 * both 0 and strlen() give ZEL_ATTRIBUTE_INVALID_LENGTH. Pass strlen() + 1.
 */
enum zel_buffer_id {
    /* Key store and own identity */
    ZEL_KEYRING_FILE = 201,                /* E: name of the PKCS#12 key store. Replaces ZEL_KEYRING_DATA. */
    ZEL_KEYRING_DATA = 272,                /* E: the key store as bytes. Replaces ZEL_KEYRING_FILE. */
    ZEL_KEYRING_PW = 202,                  /* E: its password; forgotten by zel_environment_init(). */
    ZEL_KEYRING_PW_EX = 288,               /* E get: the password, copied into the caller's buffer *value of *length
                                              bytes. */
    ZEL_KEYRING_STASH_FILE = 204,          /* E: file whose first line is the password, used if none is set. */
    ZEL_KEYRING_LABEL = 203,               /* E S: label of the own key [the default key]. Also within the client
                                              certificate callback. */
    ZEL_KEYRING_LABEL_EX = 263,            /* E S: adds candidate labels; the first one becomes ZEL_KEYRING_LABEL. */
    ZEL_FILTER_BY_EXTENDEDKEYUSAGE = 2015, /* E S: adds usages such as "serverAuth", one of which the own certificate
                                              must have. */
    ZEL_SSL_DH_PARAMS_LABEL = 285,         /* E set: label of the DH parameters ["defaultDhParams"]. */
    ZEL_SSL_DSS_PARAMS_LABEL = 286,        /* E set: label of the DSS parameters ["defaultDssParams"]. */
    ZEL_SSL_PRE_SHARED_KEY_LABEL = 287,    /* E set: label of the pre-shared key ["defaultPsk"]. */

    /* Tokens and providers */
    ZEL_PKCS11_DRIVER_PATH = 213,     /* E: the PKCS#11 driver. Switches both accelerators off. */
    ZEL_PKCS11_TOKEN_LABEL = 214,     /* E: label of the token. */
    ZEL_PKCS11_TOKEN_PWD = 215,       /* E set: password of the token. */
    ZEL_MSCNG_CRYPTO_PROVIDER = 249,  /* E: CNG crypto provider. */
    ZEL_MSCNG_STORAGE_PROVIDER = 250, /* E: CNG storage provider. */
    ZEL_MSCNG_PIN = 251,              /* E: CNG PIN. */
    ZEL_CSP_NAME = 216,               /* Reserved. */
    ZEL_MSCAPI_CSP_NAME = 253,        /* Reserved. */

    /* Cipher suites by name, in order of preference. The lists of SSL 3.0 and TLS also take "DEFAULT" or "ALLOWED". */
    ZEL_V3_CIPHER_SPECS_EX = 240,                /* E S: SSL 3.0. */
    ZEL_TLSV10_CIPHER_SPECS_EX = 241,            /* E S: TLS 1.0. */
    ZEL_TLSV11_CIPHER_SPECS_EX = 242,            /* E S: TLS 1.1. */
    ZEL_TLSV12_CIPHER_SPECS_EX = 243,            /* E S: TLS 1.2. */
    ZEL_TLSV13_CIPHER_SPECS_EX = 2008,           /* E S: TLS 1.3. */
    ZEL_DTLSV10_CIPHER_SPECS_EX = 261,           /* E S: DTLS 1.0. */
    ZEL_DTLSV12_CIPHER_SPECS_EX = 262,           /* E S: DTLS 1.2. */
    ZEL_TLSV12_TLSV11_TLSV10_CIPHER_SPECS = 278, /* E S set: SSL 3.0 to TLS 1.2 at once; each keeps the names it
                                                    allows. */
    ZEL_TLS12_TLS11_TLS10_CIPHER_SPECS = 265,    /* E S set: the same. */
    ZEL_DTLSV12_DTLSV10_CIPHER_SPECS = 279,      /* E S set: both DTLS versions at once; each keeps the names it
                                                    allows. */
    ZEL_DTLS12_DTLS10_CIPHER_SPECS = 266,        /* E S set: the same. */

    /* Cipher suites by code: two hexadecimal digits each, without separators */
    ZEL_V2_CIPHER_SPECS = 205,     /* E S: SSL 2.0, one digit each (1 to 4, 6, 7) [none]. */
    ZEL_V3_CIPHER_SPECS = 206,     /* E S: SSL 3.0. */
    ZEL_TLSV10_CIPHER_SPECS = 236, /* E S: TLS 1.0. */
    ZEL_TLS_CIPHER_SPECS = 218,    /* E S: TLS 1.0. */
    ZEL_TLSV0_CIPHER_SPECS = 227,  /* E S: TLS 1.0. */
    ZEL_TLSV11_CIPHER_SPECS = 237, /* E S: TLS 1.1. */
    ZEL_TLSV1_CIPHER_SPECS = 228,  /* E S: TLS 1.1. */
    ZEL_TLSV12_CIPHER_SPECS = 238, /* E S: TLS 1.2. */
    ZEL_TLSV2_CIPHER_SPECS = 229,  /* E S: TLS 1.2. */

    /*
     * Signature algorithms and groups. The names are:
     *   ZEL_TLS_SIGALG_          RSA_WITH_{MD5,SHA1,SHA224,SHA256,SHA384,SHA512}, DSA_WITH_SHA1,
     *                            ECDSA_WITH_{SHA1,SHA224,SHA256,SHA384,SHA512}
     *   ZEL_TLS_SIG_SCHEME_      RSA_{PKCS1,PSS_RSAE,PSS_PSS}_{SHA256,SHA384,SHA512}, RSA_PKCS1_SHA1, ECDSA_SHA1,
     *                            ECDSA_{SECP256R1_SHA256,SECP384R1_SHA384,SECP521R1_SHA512}
     *   ZEL_TLS_SUPPORTED_GROUP_ ECDHE_{SECP256R1,SECP384R1,SECP521R1,X25519,X448}, FFDHE{2048,3072,4096,6144,8192}
     */
    ZEL_SSL_EXTN_SIGALG = 245,                    /* E: ZEL_TLS_SIGALG_* names to offer in TLS 1.2. A list here
                                                     enables TLS 1.2. Empty by default, and then a client without
                                                     TLS 1.3 offers none, which many servers refuse. */
    ZEL_SSL_EXTN_SIGALG_ALLOWED = 284,            /* E: ZEL_TLS_SIGALG_* names to accept [all but MD5]. */
    ZEL_TLS_EXTN_SIG_SCHEME = 2001,               /* E: ZEL_TLS_SIG_SCHEME_* names to offer in TLS 1.3. */
    ZEL_TLS_EXTN_SIG_SCHEME_ALLOWED = 2002,       /* E: those to accept. */
    ZEL_TLS_EXTN_SIG_SCHEME_CERT = 2003,          /* E: those to offer for signatures in certificates. */
    ZEL_TLS_EXTN_SIG_SCHEME_CERT_ALLOWED = 2004,  /* E: those to accept for signatures in certificates. */
    ZEL_TLS_EXTN_SUPPORTED_GROUPS = 2005,         /* E: ZEL_TLS_SUPPORTED_GROUP_* names to offer in TLS 1.3. */
    ZEL_TLS_EXTN_SUPPORTED_GROUPS_ALLOWED = 2006, /* E: those to accept. */

    /* The names that the lists above take */
    ZEL_ALLOWED_SSLV2_CIPHERS = 291,   /* E get: SSL 2.0 suites. */
    ZEL_ALLOWED_SSLV3_CIPHERS = 292,   /* E get: SSL 3.0 suites. */
    ZEL_ALLOWED_TLSV10_CIPHERS = 293,  /* E get: TLS 1.0 suites. */
    ZEL_ALLOWED_TLSV11_CIPHERS = 294,  /* E get: TLS 1.1 suites. */
    ZEL_ALLOWED_TLSV12_CIPHERS = 295,  /* E get: TLS 1.2 suites. */
    ZEL_ALLOWED_TLSV13_CIPHERS = 299,  /* E get: TLS 1.3 suites. */
    ZEL_ALLOWED_DTLSV10_CIPHERS = 296, /* E get: DTLS 1.0 suites. */
    ZEL_ALLOWED_DTLSV12_CIPHERS = 297, /* E get: DTLS 1.2 suites. */
    ZEL_ALLOWED_SIGALG = 2010,         /* E get: TLS 1.2 signature algorithms. */
    ZEL_ALLOWED_SIG_SCHEME = 2011,     /* E get: TLS 1.3 signature schemes. */

    /* Hello extensions */
    ZEL_SSL_EXTN_SERVERNAME_REQUEST = 230,          /* E S set: the host name that a client asks for, +0. S get, C:
                                                       the name that a server was asked for, +0. */
    ZEL_SSL_EXTN_SERVERNAME_CRITICAL_REQUEST = 231, /* E S set: the same, and the server must acknowledge it. */
    ZEL_SSL_EXTN_SERVERNAME_LIST = 232,             /* E S set: adds "name\0label\0", the key that a server uses for
                                                       a name, +0. */
    ZEL_SSL_EXTN_SERVERNAME_CRITICAL_LIST = 233,    /* E S set: the same, and other names are refused. */
    ZEL_SSL_EXTN_ALPN = 276,                        /* E S: of "h2", "http/1.1", "spdy/1" to "spdy/3", "stun.turn",
                                                       "stun.nat-discovery". */
    ZEL_SSL_EXTN_NEXT_PROTOCOL_NEGOTIATION = 259,   /* E S: of "http/1.1", "spdy/1" to "spdy/3". */
    ZEL_SSL_EXTN_TCA_ID = 273,                      /* E set: trusted_ca_keys form: ["PRE_AGREED"], "KEY_SHA1",
                                                       "X509_NAME", "CERT_SHA1". */

    /* Sessions and tickets */
    ZEL_PEER_ID = 217,                             /* S: up to 16 bytes naming the server in a client's cache
                                                      [random, so no resumption]. */
    ZEL_SSL_EXTN_SESSIONTICKET_KEY = 271,          /* E, any time: installs a 64-byte ticket key. Reading makes a
                                                      fresh one to distribute. */
    ZEL_SSL_EXTN_SESSIONTICKET_KEY_KEYLABEL = 274, /* E set, any time: label of the RSA key under which ticket keys
                                                      are wrapped. */
    ZEL_SSL_EXTN_SESSIONTICKET_NAME = 275,         /* E, any time: name of the ticket key. Reading makes 16 fresh
                                                      bytes. */

    /* The peer's identity */
    ZEL_HOST_URI_REFID = 255,                     /* E S set: adds a name that the peer may have (DNS name, URI,
                                                     address, DN...). */
    ZEL_HOST_PIN_URI_REFID = 257,                 /* E S set: the name for the next pinned chain. */
    ZEL_HOST_PIN_CERT_CHAIN = 258,                /* E S set: pins a chain, in the form of ZEL_PEER_CERT_CHAIN, to
                                                     that name. */
    ZEL_HOST_MATCHED_ID = 256,                    /* S get, C: the name that the peer's certificate or pin matches.
                                                     EMPTY IF NONE DOES. A resumed handshake brings no chain, and
                                                     gives ZEL_CERTIFICATE_NOT_AVAILABLE. */
    ZEL_VALIDATION_USER_INITIAL_POLICY_SET = 270, /* E set: policies that a chain must satisfy [any]. */

    /* Revocation. The LDAP attributes belong to the server that ZEL_LDAP_SERVER_INDEX selects. */
    ZEL_LDAP_SERVER = 209,              /* E: host name, at most 511 bytes, or "URI" to follow the certificates' own
                                           pointers. */
    ZEL_LDAP_USER = 210,                /* E: name to bind as. */
    ZEL_LDAP_USER_PW = 211,             /* E: its password. */
    ZEL_LDAP_DRIVER_PATH = 219,         /* E: the LDAP library to load. */
    ZEL_OCSP_URL = 221,                 /* E: OCSP responder. */
    ZEL_OCSP_REQUEST_SIGKEYLABEL = 222, /* E: label of the key that signs OCSP requests [unsigned]. */
    ZEL_OCSP_PROXY_SERVER_NAME = 223,   /* E: proxy for OCSP. */
    ZEL_HTTP_PROXY_SERVER_NAME = 225,   /* E: proxy for CRLs. */
    ZEL_LIBCURLNAME = 2016,             /* E: the HTTP library to load. */

    /* The connection */
    ZEL_CONNECT_SEC_TYPE = 208,                /* S get, C: "SSLV2", "SSLV3", "TLSV0" (1.0), "TLSV11" to "TLSV13",
                                                  "DTLSV10", "DTLSV12". */
    ZEL_CONNECT_CIPHER_SPEC_EX = 244,          /* S get, C: name of the cipher suite. */
    ZEL_CONNECT_CIPHER_SPEC = 207,             /* S get, C: low byte of its code, in hexadecimal. */
    ZEL_CONNECT_COMPRESSION = 247,             /* S get, C: "NONE" or "DEFLATE". */
    ZEL_SID_VALUE = 212,                       /* S get, C: session id in Base64. */
    ZEL_SSL_EXTN_SESSIONTICKET_ID = 280,       /* S get, C: the session's peer id in Base64. */
    ZEL_SSL_EXTN_SERVERNAME = 234,             /* S get, C: server name of the session, +0. */
    ZEL_SSL_EXTN_SELECTED_ALPN_PROTOCOL = 277, /* S get, C: protocol agreed by ALPN. */
    ZEL_SSL_EXTN_SELECTED_PROTOCOL = 260,      /* S get, C: protocol agreed by NPN. */
    ZEL_PEER_CERT_CHAIN = 239,                 /* S get, C: the peer's certificates, each with a 3-byte length in
                                                  front. */
    ZEL_TLS_EXTN_SUPPORTED_GROUPS_PEER = 2007, /* S get, C: groups that a TLS 1.3 peer listed. */
    ZEL_TLS_EXTN_SUPPORTED_GROUP_USED = 2009,  /* S get, C: TLS 1.3 key exchange group, or "NONE". */
    ZEL_TLS_EXTN_SIG_SCHEME_USED = 2012,       /* S get, C: TLS 1.3 scheme that this side signed with, or "NONE". */
    ZEL_TLS_EXTN_SIG_SCHEME_PEER_USED = 2013,  /* S get, C: TLS 1.3 scheme that the peer signed with, or "NONE". */
    ZEL_HANDSHAKE_TRANSCRIPT = 282,            /* S, C: the handshake messages. Below TLS 1.3, setting it between
                                                  handshakes empties it. */
    ZEL_HANDSHAKE_TRANSCRIPT_TEXT = 283,       /* S, C: the same as text. Setting it releases the text. */

    /* Diagnostics */
    ZEL_VALIDATION_LOG = 248,                       /* S: log of the validations, +0. Setting "NONE", any time,
                                                       empties it. */
    ZEL_VALIDATIONFAIL_SUBJECT = 235,               /* S get: subject that failed validation, +0. */
    ZEL_UNKNOWNREVOCATIONSTATUS_SUBJECT = 224,      /* S get: subject whose revocation status stayed unknown, +0. */
    ZEL_UNKNOWNREVOCATIONSTATUS_SUBJECT_NOAIA = 252, /* S get: the same for want of a responder address, +0. */
    ZEL_SIDCACHE_STATS = 281,                       /* E get, once initialised: session cache statistics, +0. */
    ZEL_CRLCACHE_STATS = 289,                       /* E get, once initialised: CRL cache statistics, +0. */
    ZEL_OCSPCACHE_STATS = 290,                      /* E get, once initialised: OCSP cache statistics, +0. */
    ZEL_VALSTATUSCACHE_STATS = 298,                 /* E get, once initialised: validation cache statistics, +0. */
    ZEL_FACTORY_IMPL_MAP = 226,                     /* E get, once initialised: which provider serves which
                                                       algorithm, +0. */
    ZEL_VERSION_NUMBER = 220,                       /* E get: version of the library. */
    ZEL_SSL_LIB_PATH = 254,                         /* E get: path of the library file. */
    ZEL_UNEXPECTED_DATA = 2014,                     /* E S get: what the first-failure trace has gathered. */
    ZEL_USERTRACEMESSAGE = 264,                     /* E set, S set any time: writes the text to the trace at level
                                                       0x20. */

    /* The application's own data */
    ZEL_USER_DATA = 200,   /* S, any time: bytes that are copied, and passed to the callbacks by address. */
    ZEL_USER_ENVPTR = 246  /* E: the pointer itself is kept, and read back through *value. */
};

/** For zel_attribute_set_numeric_value() and zel_attribute_get_numeric_value(). Unless stated, not negative. */
enum zel_numeric_id {
    /* Transport */
    ZEL_FD = 300,                /* S: descriptor that is handed to the I/O callbacks [0]. */
    ZEL_SKIO_TIMEOUT = 310,      /* E S: milliseconds to wait for a blocked transport [0: do not wait]. */
    ZEL_CLOSELOCK_TIMEOUT = 331, /* E: milliseconds that a close waits for other calls; -1 not at all [0: for ever]. */
    ZEL_DTLS_PMTU = 334,         /* E S: DTLS path MTU [-1: 548]. */
    ZEL_MTU = 333,               /* S get, C: most application bytes in one record; in DTLS, in one write. */

    /* Protocol */
    ZEL_MAX_SSL_MESSAGE_SIZE = 320,                 /* E: largest handshake message accepted [131072]. */
    ZEL_SSL_EXTN_MAXFRAGMENT_SIZE = 321,            /* E: fragment length to ask for: 512, 1024, 2048, 4096, or 16384
                                                       for none [reads 0]. */
    ZEL_SSL_EXTN_EXTENDEDRANDOM_SIZE = 322,         /* E: bytes of extended random to offer [0]. */
    ZEL_SSL_EXTN_EXTENDEDRANDOM_CRITICAL_SIZE = 323, /* E: the same, and the peer must answer. */
    ZEL_TLS_CBCPROTECTION_METHOD = 329,             /* E: CBC splitting up to TLS 1.0: [0] none, 1 empty record, 2
                                                       one byte, 3 one byte, delayed. */
    ZEL_PADDING_PROTECT_MAXSIZE = 351,              /* E: pad TLS 1.3 records to this size, up to 16384 [0]. */
    ZEL_PADDINGCHECK_PROTECT_MAXSIZE = 350,         /* E: unpad TLS 1.3 records up to this size in constant time, up
                                                       to 16384 [0]. */
    ZEL_MIN_RSA_KEY_SIZE = 335,                     /* E: smallest RSA key accepted, in bits [0]. */
    ZEL_SSL_DH_PARAMS_MINIMUM_BITS = 342,           /* E: smallest DH group, at least 1024 [2048]. */
    ZEL_TLS_ALERT_VALUE = 330,                      /* S get: last alert as description * 256 + level, if one was
                                                       received, else 0. */
    ZEL_TLS_ALERT_VALUE_RECEIVED = 353,             /* S get: the same. */
    ZEL_TLS_ALERT_VALUE_SENT = 354,                 /* S get: the same, if one was sent. */

    /* Sessions and tickets */
    ZEL_V2_SESSION_TIMEOUT = 301,                  /* E: lifetime of an SSL 2.0 session, up to 100 seconds [100]. */
    ZEL_V3_SESSION_TIMEOUT = 302,                  /* E: lifetime of other sessions, up to 86400 seconds [86400]. */
    ZEL_V2_SIDCACHE_SIZE = 304,                    /* E: SSL 2.0 sessions cached, up to 2047 [256]. */
    ZEL_V3_SIDCACHE_SIZE = 305,                    /* E: other sessions cached [512]. */
    ZEL_SIDCACHE_BUCKETS = 339,                    /* E: separately locked shares of the cache [0: undivided]. */
    ZEL_SSL_EXTN_SESSIONTICKET_KEY_LIFETIME = 337, /* E, any time: lifetime of a ticket key, 1 to 86400 seconds
                                                      [300]. */
    ZEL_SSL_EXTN_SESSIONTICKET_MAX_SIZE = 341,     /* E: largest ticket, up to ZEL_MAX_SSL_MESSAGE_SIZE - 8 [8192]. */
    ZEL_SSL_EXTN_SESSIONTICKET_NUMBER = 352,       /* E: tickets that a TLS 1.3 server sends, up to 16 [2]. */

    /* Validation */
    ZEL_VALIDATION_MAX_CHAIN_LEN = 344,             /* E: longest chain [35]. */
    ZEL_VALIDATION_MAX_CHAIN_ATTEMPTS = 345,        /* E: attempts to build a chain [10]. */
    ZEL_VALIDATION_SERVICE_MAXTHREADS = 347,        /* E: validation threads, 1 to 32 [2]. */
    ZEL_VALIDATION_STATUS_CACHE_SIZE = 348,         /* E: validation results cached [0]. */
    ZEL_VALIDATION_STATUS_CACHE_ENTRY_LIFETIME = 349, /* E: their lifetime, up to 86400 seconds [3600]. */
    ZEL_CERT_PENDING_EXPIRY_DAYS = 338,             /* E S: days of warning before an own certificate expires, at
                                                       least 1 [E 30, S 0]. */
    ZEL_LAST_VALIDATION_ERROR = 311,                /* S get: as zel_get_last_validation_error(). */
    ZEL_LAST_VALIDATION_ERROR_INCLUDING_WARNINGS = 346, /* S get: the same, or a warning of a validation that passed. */

    /* LDAP */
    ZEL_LDAP_SERVER_INDEX = 306,                 /* E set: selects the last server again or, with the next number,
                                                    adds one [1]. */
    ZEL_LDAP_SERVER_PORT = 303,                  /* E: port [389]. */
    ZEL_LDAP_SERVER_VERSION = 314,               /* E: protocol version [2]. */
    ZEL_LDAP_SEARCH_TIMEOUT = 340,               /* E: seconds for a search [0: no limit]. */
    ZEL_LDAP_CONNECT_TIMEOUT = 343,              /* E: seconds to connect [0: no limit]. */
    ZEL_LDAP_FAILOVER_RECONNECTION_PERIOD = 307, /* E: seconds before a failed server is tried again, up to 86400
                                                    [-1: unset]. */
    ZEL_CRL_CACHE_SIZE = 309,                    /* E: CRLs cached [0]. */
    ZEL_CRL_CACHE_ENTRY_LIFETIME = 308,          /* E: their lifetime in seconds [0]. */

    /* OCSP and HTTP */
    ZEL_OCSP_TIMEOUT = 318,               /* E: seconds for an OCSP request [30]. */
    ZEL_OCSP_MAX_RESPONSE_SIZE = 315,     /* E: largest OCSP response, at least 100 [20480]. */
    ZEL_OCSP_NONCE_SIZE = 324,            /* E: nonce length [0: the default]. */
    ZEL_OCSP_REQUEST_SIGALG = 313,        /* E: digest of signed requests: [0] or 2 SHA-1, 1 MD5. */
    ZEL_OCSP_CLIENT_CACHE_SIZE = 326,     /* E: OCSP responses cached [0]. */
    ZEL_OCSP_MAX_FOLLOWS = 355,           /* E: redirections followed [0]. */
    ZEL_OCSP_PROXY_SERVER_PORT = 312,     /* E: port of the OCSP proxy [0]. */
    ZEL_HTTP_CDP_TIMEOUT = 319,           /* E: seconds to fetch a CRL [30]. */
    ZEL_HTTP_CDP_MAX_RESPONSE_SIZE = 316, /* E: largest CRL, at least 100 [204800]. */
    ZEL_HTTP_CRL_CACHE_SIZE = 327,        /* E: fetched CRLs cached [0]. */
    ZEL_HTTP_PROXY_SERVER_PORT = 317,     /* E: port of the CRL proxy [0]. */
    ZEL_HTTP_CONNECT_TIMEOUT = 336,       /* E: seconds to connect [0: the default]. */

    /* Crypto provider. The built-in one makes these choices itself. */
    ZEL_YRB_PRNG_SELECTION = 325,    /* E: pseudo-random generator [0]. */
    ZEL_YRB_TRNG_SELECTION = 328,    /* E: entropy source, up to 5 [0]. */
    ZEL_YRB_NUM_RNG_SELECTION = 332  /* E: number of generators, 1 to 256 [0: unset]. */
};

/**
 * For zel_attribute_set_enum() and zel_attribute_get_enum(). Unless values are named, an attribute is a switch that
 * takes ZEL_TRUE or ZEL_FALSE and is off by default. "ON/OFF" stands for the attribute's name with _ON or _OFF.
 */
enum zel_enum_id {
    /* Role and authentication */
    ZEL_SESSION_TYPE = 402,                         /* E S: [ZEL_CLIENT_SESSION] or one of the ZEL_SERVER_SESSION
                                                       values. */
    ZEL_CLIENT_AUTH_TYPE = 401,                     /* E: [ZEL_CLIENT_AUTH_FULL] or ZEL_CLIENT_AUTH_PASSTHRU. */
    ZEL_SERVER_AUTH_TYPE = 410,                     /* E: [ZEL_SERVER_AUTH_FULL] or ZEL_SERVER_AUTH_PASSTHRU. */
    ZEL_ALLOW_UNAUTHENTICATED_RESUME = 423,         /* E: ON/[OFF]: resume sessions that have no client certificate. */
    ZEL_CERTREQ_DNLIST_ENABLE = 457,                /* E: name the trusted CAs in a certificate request [on]. */
    ZEL_CLIENT_DEFAULT_CERT_ENABLE = 4056,          /* E S: a client without a label uses the store's only key. */
    ZEL_CERTIFICATEMESSAGE_NOROOT = 462,            /* E S: leave the root out of the own chain. */
    ZEL_TLS_EXTN_POST_HANDSHAKE_AUTH_ENABLE = 4035, /* E S: TLS 1.3 client authentication after the handshake. */

    /* Protocol versions */
    ZEL_PROTOCOL_SSLV2 = 403,                       /* E S: [ON]/OFF. Also needs ZEL_V2_CIPHER_SPECS. */
    ZEL_PROTOCOL_SSLV3 = 404,                       /* E S: [ON]/OFF. */
    ZEL_PROTOCOL_TLSV1 = 407,                       /* E S: [ON]/OFF: TLS 1.0. */
    ZEL_PROTOCOL_TLSV10 = 436,                      /* E S: TLS 1.0 [on]. */
    ZEL_PROTOCOL_TLSV11 = 437,                      /* E S: TLS 1.1 [on]. */
    ZEL_PROTOCOL_TLSV12 = 438,                      /* E S: TLS 1.2. */
    ZEL_PROTOCOL_TLSV13 = 4030,                     /* E S: TLS 1.3. */
    ZEL_PROTOCOL_DTLSV10 = 474,                     /* E set: DTLS 1.0. Switches SSL and TLS off. */
    ZEL_PROTOCOL_DTLSV12 = 475,                     /* E set: DTLS 1.2. Switches SSL and TLS off. */
    ZEL_SSLV2HELLO_ENABLE = 439,                    /* E: a client opens in SSL 2.0 format [on until TLS 1.2 or an
                                                       extension is enabled]. */
    ZEL_SSLV2HELLO_SERVER_ENABLE = 4011,            /* E: a server accepts such a hello [on]. */
    ZEL_FALLBACK_SCSV_CLIENT = 496,                 /* E: send TLS_FALLBACK_SCSV (RFC 7507). */
    ZEL_FALLBACK_SCSV_SERVER = 495,                 /* E: honour it. */
    ZEL_STRICT_CLIENT_VERSION_CHECK = 468,          /* E: check the version in an RSA premaster secret strictly. */
    ZEL_TLS_EXTN_SUPPORTEDVERSION_CLIENT_ENABLE = 4050, /* E S: offer supported_versions below TLS 1.3. */
    ZEL_TLS_EXTN_SUPPORTEDVERSION_SERVER_ENABLE = 4051, /* E S: honour it below TLS 1.3 [on]. */
    ZEL_TLSV13_MIDDLEBOXMODE = 4034,                /* E: TLS 1.3 middlebox compatibility mode [on]. */

    /* Renegotiation */
    ZEL_ALLOW_ANY_RENEGOTIATION = 446,              /* E: allow renegotiation without RFC 5746. */
    ZEL_NO_RENEGOTIATION = 442,                     /* E: the inverse of ZEL_ALLOW_ANY_RENEGOTIATION [on]. */
    ZEL_ALLOW_ONLY_EXTENDED_RENEGOTIATION = 447,    /* E: allow renegotiation under RFC 5746 [on]. */
    ZEL_ALLOW_ABBREVIATED_RENEGOTIATION = 443,      /* E: allow renegotiation that resumes the session. */
    ZEL_EXTENDED_RENEGOTIATION_INDICATION_ENABLE = 448, /* E: support RFC 5746 [on]. */
    ZEL_EXTENDED_RENEGOTIATION_INDICATION_SCSV = 449, /* E: a client signals it by cipher suite [on]. */
    ZEL_EXTENDED_RENEGOTIATION_INDICATION_RIEXTN = 450, /* E: a client signals it by extension. */
    ZEL_EXTENDED_RENEGOTIATION_CRITICAL_CLIENT = 451, /* E: a client requires it. */
    ZEL_EXTENDED_RENEGOTIATION_CRITICAL_SERVER = 452, /* E: a server requires it. */
    ZEL_RENEGOTIATION_PEER_IDENTITY_CHECK = 453,    /* E: the peer's certificate may not change. */

    /* Extensions */
    ZEL_SSL_EXTN_ENCRYPTTHENMAC_CLIENT_ENABLE = 485, /* E S: offer encrypt-then-MAC (RFC 7366). */
    ZEL_SSL_EXTN_ENCRYPTTHENMAC_SERVER_ENABLE = 484, /* E S: accept it [on]. */
    ZEL_SSL_EXTN_ENCRYPTTHENMAC_CRITICAL = 4014,    /* E S: require it. */
    ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CLIENT_ENABLE = 4003, /* E S: offer the extended master secret (RFC 7627). */
    ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_SERVER_ENABLE = 4002, /* E S: accept it [on]. */
    ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_CRITICAL = 4004, /* E S: require it. */
    ZEL_SSL_EXTN_LONG_TERM_SUPPORT = 4016,          /* E S: negotiate the long-term-support profile. */
    ZEL_SSL_EXTN_LONG_TERM_SUPPORT_CRITICAL = 4019, /* E S: require it. */
    ZEL_SSL_EXTN_SERVERNAME_REQUEST_ONRESUME = 4020, /* E S: repeat the session's server name when resuming [on]. */
    ZEL_SSL_EXTN_TCA_ENABLE = 491,                  /* E S: trusted_ca_keys (RFC 6066). */
    ZEL_SSL_EXTN_PADDING_ENABLE = 487,              /* E: pad the ClientHello (RFC 7685). */
    ZEL_SSL_EXTN_CERTSTATUSREQ_ENABLE = 440,        /* E: OCSP stapling. */
    ZEL_SSL_EXTN_MULTIPLECERTSTATUSREQ_ENABLE = 479, /* E: OCSP stapling for the whole chain (RFC 6961). */
    ZEL_TLS_FEATURES_EXTN_ENABLE = 4013,            /* E: enforce "must staple" (RFC 7633). */
    ZEL_TLSV12_SAFE_CURVES_ENABLE = 4046,           /* E S: X25519 and X448 in TLS 1.2. */
    ZEL_TLS_EXTN_SEND_EMPTY_KEY_SHARE = 4031,       /* E S: send no key share, so that the server picks the group. */
    ZEL_CLIENT_DEFLATE_ENABLE = 469,                /* E: a client offers compression. */
    ZEL_DEFLATE_ENABLE = 444,                       /* E: the same. */
    ZEL_SERVER_DEFLATE_ENABLE = 470,                /* E: a server accepts compression. */
    ZEL_DEFLATE_DISABLE = 445,                      /* E: the inverse of ZEL_SERVER_DEFLATE_ENABLE [on]. */

    /* Session tickets */
    ZEL_SSL_EXTN_SESSIONTICKET_ENABLE = 480,        /* E: tickets in every version. */
    ZEL_SSL_EXTN_NEWSESSIONTICKET_ENABLE = 4039,    /* E: tickets in TLS 1.3. */
    ZEL_SSL_EXTN_SESSIONTICKET_ENABLE_EPHEMERAL = 490, /* E: up to TLS 1.2, also for DHE and ECDHE suites. */
    ZEL_SSL_EXTN_SESSIONTICKET_FORWARDSECRECY = 4038, /* E: TLS 1.3 tickets only point into the server's cache. */
    ZEL_SSL_EXTN_SESSIONTICKET_RESUMEFORWARDSECRECY = 4037, /* E: no effect; resumption always exchanges keys [on]. */
    ZEL_SSL_EXTN_SESSIONTICKET_NOREUSE = 4036,      /* E: use each ticket once. Switches
                                                       ZEL_SSL_EXTN_SESSIONTICKET_FORWARDSECRECY on. */

    /* Signature algorithms */
    ZEL_SSL_EXTN_SIGALG_SELECT_ALL = 483,           /* E set: fill ZEL_SSL_EXTN_SIGALG with all but MD5, or empty it. */
    ZEL_TLS_EXTN_SIG_SCHEME_SELECT_ALL = 4025,      /* E set: fill ZEL_TLS_EXTN_SIG_SCHEME with all schemes, or all
                                                       but SHA-1. */
    ZEL_TLS_EXTN_SIG_SCHEME_ALLOWED_SELECT_ALL = 4026, /* E set: the same for ZEL_TLS_EXTN_SIG_SCHEME_ALLOWED. */
    ZEL_TLS_EXTN_SIG_SCHEME_CERT_SELECT_ALL = 4027, /* E set: fill ZEL_TLS_EXTN_SIG_SCHEME_CERT with all schemes, or
                                                       empty it. */
    ZEL_TLS_EXTN_SIG_SCHEME_CERT_ALLOWED_SELECT_ALL = 4028, /* E set: fill ZEL_TLS_EXTN_SIG_SCHEME_CERT_ALLOWED with
                                                               all schemes, or all but SHA-1. */
    ZEL_STRICT_SIGALG = 466,                        /* E: apply the lists to the whole chain, not only to its first
                                                       certificate. */
    ZEL_ALLOW_RSASSAPSS_CERTIFICATES = 4010,        /* E: accept certificates signed with RSA-PSS in TLS 1.2. */
    ZEL_ALLOW_SHA3_CERTIFICATES = 4015,             /* E: accept certificates signed with SHA-3. */

    /* Records */
    ZEL_STRICTCHECK_CBCPADBYTES = 471,      /* E: check every CBC padding byte in TLS [on]. */
    ZEL_STRICTCHECK_CBCPADBYTES_SSL = 472,  /* E: the same in SSL 3.0. */
    ZEL_ENFORCE_RC4_RESTRICTION = 482,      /* E: limit the use of an RC4 key. */
    ZEL_ENFORCE_GCM_RESTRICTION = 498,      /* E: limit the use of an AES-GCM key. */
    ZEL_ENFORCE_GCM_RESTRICTION_EX = 4024,  /* E: the tighter limit that ZEL_CIPHER_HIGHWATER_CALLBACK announces. */
    ZEL_ENFORCE_TDEA_RESTRICTION = 463,     /* E: limit the use of a triple-DES key. */
    ZEL_TDEA_KEYCHECK = 464,                /* E: refuse triple-DES keys with equal thirds. */
    ZEL_RESTRICTED_PROCESSING_OPTION = 419, /* E set: one of the ZEL_RESTRICTED_PROCESSING values [off]. */

    /* Modes and presets */
    ZEL_FIPS_MODE_PROCESSING = 415,              /* E: ON/[OFF]: both of the next two. */
    ZEL_SSL_FIPS_MODE_PROCESSING = 420,          /* E: ON/[OFF]: approved versions and suites; default groups. */
    ZEL_YRB_FIPS_MODE_PROCESSING = 421,          /* E: ON/OFF [0: unset]: the crypto provider's FIPS mode. */
    ZEL_NIST_DES_FIPS_DEPRECATION = 433,         /* E: no effect; single DES is never approved. */
    ZEL_TDEA_OFF = 4052,                         /* E set: ZEL_TRUE selects the approved suites without triple DES. */
    ZEL_SSL_SUITEB_MODE_PROCESSING = 454,        /* E: Suite B (RFC 6460) at both levels. */
    ZEL_SSL_SUITEB_128BIT_MODE_PROCESSING = 455, /* E: Suite B at 128 bits. */
    ZEL_SSL_SUITEB_192BIT_MODE_PROCESSING = 456, /* E: Suite B at 192 bits. */
    ZEL_NIST_SP800_131A_MODE = 477,              /* E: TLS 1.2, approved suites, no SHA-1 signatures, RSA keys of
                                                    2048 bits or more. */
    ZEL_VACCINATE = 497,                         /* E set: ZEL_NIST_SP800_131A_MODE and every other hardening switch. */
    ZEL_CC_MODE_CONTROL = 418,                   /* E set: one of the ZEL_CC_MODE values per call [all off]. */
    ZEL_PQCDEMO_ENABLE = 4042,                   /* E, S get: the post-quantum mode of TLS 1.3. Selects that version
                                                    and its one suite. */
    ZEL_SSL_DH_PARAMS_EPHEMERAL = 4009,          /* E set: generate DH parameters at initialisation. */

    /* Validation */
    ZEL_PKIX_CERT_VALIDATION_MODE = 422,           /* E: ON/[OFF]: strict RFC 5280 validation. */
    ZEL_VALIDATE_EXTENDEDKEYUSAGE_ENABLE = 430,    /* E: check the extended key usage against the peer's role. */
    ZEL_VALIDATE_EXTENDEDKEYUSAGE_CRITICAL = 4008, /* E: and require that extension. */
    ZEL_STRICT_EE_KEYUSAGE_CHECK = 478,            /* E: check the key usage of end-entity certificates. */
    ZEL_STRICT_BASIC_CONSTRAINT = 489,             /* E: a CA must have basic constraints. */
    ZEL_ALLOW_NONCRITICALBASICCONSTRAINT = 432,    /* E: they need not be critical. */
    ZEL_ALLOW_NONCRITICALINHIBITANYPOLICY = 4021,  /* E: inhibitAnyPolicy need not be critical. */
    ZEL_ALLOW_NONCRITICAL_NAME_CONSTRAINTS = 4049, /* E: name constraints need not be critical. */
    ZEL_ALLOW_IGNOREPKIXPOLICY = 4040,             /* E: ignore certificate policies. */
    ZEL_ALLOW_IGNORESYMANTECCAPOLICY = 4023,       /* E: ignore the policies of that issuer. */
    ZEL_ALLOW_NONSTANDARD_ECCERT = 4000,           /* E: accept EC keys with explicit parameters. */
    ZEL_BINARY_DN_MATCHING_ENABLE = 441,           /* E: compare distinguished names byte for byte. */
    ZEL_T61_AS_LATIN1 = 414,                       /* E: [ON]/OFF, for the whole process: read TeletexString as
                                                      Latin-1. */
    ZEL_CHECK_PEER_CERT_CHAIN = 488,               /* E: the peer's chain must be complete and in order. */
    ZEL_TRUNCATE_PEER_CERTCHAIN = 4043,            /* E: ignore all but the first of the peer's certificates. */
    ZEL_VALIDATION_SERVICE_ENABLE = 4033,          /* E: validate on threads of the library. */
    ZEL_USE_VALIDATION_EVENTS = 4032,              /* E S: queue validations and return ZEL_EVENT_WANT_VALIDATE. */

    /* Revocation */
    ZEL_OCSP_ENABLE = 426,                  /* E: ask the responder that a certificate names. */
    ZEL_OCSP_CHECK_AIA_FIRST = 493,         /* E set: ask it before ZEL_OCSP_URL. */
    ZEL_OCSP_NONCE_GENERATION_ENABLE = 428, /* E: send a nonce. */
    ZEL_OCSP_NONCE_CHECK_ENABLE = 427,      /* E: check it. */
    ZEL_OCSP_RETRIEVE_VIA_GET = 435,        /* E: use GET in place of POST. */
    ZEL_OCSP_GET_VIA_HEADER = 499,          /* E: send a Via header with GET. */
    ZEL_URI_CDP_DISABLE = 429,              /* E: do not fetch CRLs from URIs. */
    ZEL_INHIBIT_LDAP_CRL = 4012,            /* E: do not fetch CRLs over LDAP. */
    ZEL_LDAP_REQUIRED_AT_INIT = 412,        /* E: ZEL_INIT_CRL_LDAP_REQUIRED_ON or [_OFF]. */
    ZEL_TRACE_FULL_CRL = 4018,              /* E: write whole CRLs to the trace. */
    ZEL_HTTP_POLL_ENABLE = 4001,            /* E: wait for HTTP with poll() [on]. */

    /* Key store, tokens and providers */
    ZEL_STRICT_KEYFILE_ERRORS = 476,               /* E: report an unusable stash file as ZEL_KEYRING_OPEN_ERROR. */
    ZEL_PKCS11_ACCELERATOR_MODE = 417,             /* E set: one of the ZEL_PKCS11 values per call [all off]. */
    ZEL_PKCS11_ONLY_TRUSTED = 431,                 /* E: trust only the token certificates that are marked trusted. */
    ZEL_PKCS11_RSAPADDING_PROTECTION_ENABLE = 434, /* E: hide a token's RSA padding failures [on]. */
    ZEL_PKCS11_USE_MECH_DIRECT = 4057,             /* E: have the token hash what it signs. */
    ZEL_PKCS11_FORCE_CACHE_TOKEN_INFO = 4058,      /* E: read the token's description once. */
    ZEL_ACCELERATOR_RAINBOW_CS = 408,              /* E: ON/[OFF]. */
    ZEL_ACCELERATOR_NCIPHER_NF = 409,              /* E: ON/[OFF]. */
    ZEL_BASE_CRYPTO_LIBRARY = 416,                 /* E: one of the ZEL_BASE_CRYPTO values
                                                      [ZEL_BASE_CRYPTO_SYSTEM_DEFAULT]. */
    ZEL_CRYPTOTEST_ENABLE = 458,                   /* E: test the algorithms at initialisation. */
    ZEL_AES_SUPPORT = 413,                         /* E get: always ZEL_AES_SUPPORT_ON. */
    ZEL_YRB_AESNI_DISABLE = 465,                   /* E: no effect on the built-in provider. */
    ZEL_YRB_NOLOAD_N = 4006,                       /* E: no effect on the built-in provider. */
    ZEL_YRB_NOLOAD_C = 4007,                       /* E: no effect on the built-in provider. */
    ZEL_MSCNG_ENABLE = 459,                        /* E: use the CNG key store (Windows only). */
    ZEL_MSCNG_SMARTCARD_SELECT = 460,              /* E: let the user pick a smart card (Windows only). */
    ZEL_MSCAPI_ENABLE = 461,                       /* E: use the CryptoAPI key store (Windows only). */
    ZEL_USE_WINDOWS_CERT_STORE = 4059,             /* E: trust the system's certificates (Windows only). */

    /* Calls and threads */
    ZEL_USE_IO_EVENTS = 473,                 /* E: data calls return ZEL_EVENT statuses in place of ZEL_WOULD_BLOCK. */
    ZEL_USE_IO_EVENTS_HANDSHAKE = 494,       /* E: the handshake does too, and can be continued. Also sets
                                                ZEL_USE_IO_EVENTS. */
    ZEL_USE_VKN_DEFAULT_IO_CALLBACKS = 4041, /* E S: install I/O callbacks that wait up to 90 seconds for the
                                                descriptor. */
    ZEL_USE_SOC_MUTEX = 424,                 /* E: [ON]/OFF: lock each socket during calls. */
    ZEL_USE_SESSION_PROTECTION_IO = 425,     /* E S: [ON]/OFF: release that lock while in the I/O callbacks. */
    ZEL_ALERTSPECIFIC_ERROR = 467,           /* E: give each fatal alert its own status in place of
                                                ZEL_ERROR_SOCKET_CLOSED. */
    ZEL_ENVIRONMENT_CLOSE_OPTIONS = 411,     /* E: [ZEL_NORMAL_ENVIRONMENT_CLOSE] or ZEL_DELAYED_ENVIRONMENT_CLOSE. */

    /* The connection */
    ZEL_PROTOCOL_USED = 405,                        /* S get, C: one of the ZEL_PROTOCOL_USED values. */
    ZEL_SID_FIRST = 406,                            /* S get, C: ZEL_SID_IS_FIRST or ZEL_SID_NOT_FIRST. */
    ZEL_SSL_EXTN_ENCRYPTTHENMAC_NEGOTIATED = 486,   /* S get, C: encrypt-then-MAC is in use. */
    ZEL_SSL_EXTN_EXTENDEDMASTERSECRET_NEGOTIATED = 4005, /* S get, C: the extended master secret is in use. */
    ZEL_SSL_EXTN_LONG_TERM_SUPPORT_NEGOTIATED = 4017, /* S get, C: the long-term-support profile is in use. */
    ZEL_PQCDEMO_NEGOTIATED = 4045,                  /* S get: the post-quantum mode is in use. */
    ZEL_PQCDEMO_FALLBACK = 4044,                    /* S get: the server marked its hello, but this client has the
                                                       mode off. */
    ZEL_PQCDEMO_CERTFALLBACK = 4047,                /* S get: the mode fell back to classical certificates. */
    ZEL_PQCDEMO_PQCCERTNEGOTIATED = 4048            /* S get: a post-quantum certificate was used. */
};

/** The values of those attributes. */
enum zel_enum_value {
    ZEL_FALSE = 0,                                  /* Off. */
    ZEL_TRUE = 1,                                   /* On. */
    ZEL_NULL = 500,                                 /* No value: what a failed zel_attribute_get_enum() leaves. */
    ZEL_CLIENT_SESSION = 507,                       /* Client. */
    ZEL_SERVER_SESSION = 508,                       /* Server. */
    ZEL_SERVER_SESSION_WITH_CL_AUTH = 509,          /* Server that asks for a client certificate. */
    ZEL_SERVER_SESSION_WITH_CL_AUTH_CRITICAL = 594, /* Server that requires one. */
    ZEL_CLIENT_AUTH_FULL = 503,                     /* Validate the client's chain. */
    ZEL_CLIENT_AUTH_PASSTHRU = 505,                 /* Accept any client chain; the application judges it. */
    ZEL_SERVER_AUTH_FULL = 534,                     /* Validate the server's chain. */
    ZEL_SERVER_AUTH_PASSTHRU = 535,                 /* Accept any server chain; the application judges it. */
    ZEL_PROTOCOL_USED_SSLV2 = 514,                  /* SSL 2.0. */
    ZEL_PROTOCOL_USED_SSLV3 = 515,                  /* SSL 3.0. */
    ZEL_PROTOCOL_USED_TLSV1 = 520,                  /* TLS 1.0. */
    ZEL_PROTOCOL_USED_TLSV11 = 595,                 /* TLS 1.1. */
    ZEL_PROTOCOL_USED_TLSV12 = 596,                 /* TLS 1.2. */
    ZEL_PROTOCOL_USED_TLSV13 = 5000,                /* TLS 1.3. */
    ZEL_PROTOCOL_USED_DTLSV10 = 599,                /* DTLS 1.0. */
    ZEL_PROTOCOL_USED_DTLSV12 = 600,                /* DTLS 1.2. */
    ZEL_SID_IS_FIRST = 516,                         /* A new session. */
    ZEL_SID_NOT_FIRST = 517,                        /* A resumed session. */
    ZEL_NORMAL_ENVIRONMENT_CLOSE = 537,             /* Close at once; all sockets must be closed first. */
    ZEL_DELAYED_ENVIRONMENT_CLOSE = 536,            /* Close when the last socket does. */
    ZEL_INIT_CRL_LDAP_REQUIRED_ON = 538,            /* Initialisation fails unless a directory server answers. */
    ZEL_INIT_CRL_LDAP_REQUIRED_OFF = 539,           /* It goes on without one. */
    ZEL_BASE_CRYPTO_RSA = 546,                      /* Not available in FIPS mode. */
    ZEL_BASE_CRYPTO_YRB = 547,                      /* The built-in provider. */
    ZEL_BASE_CRYPTO_SYSTEM_DEFAULT = 548,           /* Let the library choose. */
    ZEL_RESTRICTED_PROCESSING_SSL_SPECIAL_RECORD_COALESCE_ON = 570, /* Gather a flight's records into one write. */
    ZEL_RESTRICTED_PROCESSING_SSL_SPECIAL_RECORD_COALESCE_OFF = 569, /* Write them one by one. */

    /* Work for the token, through ZEL_PKCS11_ACCELERATOR_MODE */
    ZEL_PKCS11_SYMMETRIC_CIPHER_ON = 549,  /* Symmetric ciphers. */
    ZEL_PKCS11_SYMMETRIC_CIPHER_OFF = 550,
    ZEL_PKCS11_DIGEST_ON = 551,            /* Digests. */
    ZEL_PKCS11_DIGEST_OFF = 552,
    ZEL_PKCS11_RANDOMDATAGEN_ON = 553,     /* Random bytes. */
    ZEL_PKCS11_RANDOMDATAGEN_OFF = 554,
    ZEL_PKCS11_PUBLICKEYGEN_ON = 571,      /* Key generation. */
    ZEL_PKCS11_PUBLICKEYGEN_OFF = 572,

    /* Common Criteria switches, through ZEL_CC_MODE_CONTROL */
    ZEL_CC_MODE_DISABLE_STASH_FILE_ON = 555,    /* Ignore the stash file. */
    ZEL_CC_MODE_DISABLE_STASH_FILE_OFF = 556,
    ZEL_CC_MODE_FIPS_ON = 557,                  /* Both FIPS modes and both triple-DES restrictions. */
    ZEL_CC_MODE_FIPS_OFF = 558,
    ZEL_CC_MODE_ENFORCE_STRONG_PWD_ON = 559,    /* Refuse a weak key store password. */
    ZEL_CC_MODE_ENFORCE_STRONG_PWD_OFF = 560,
    ZEL_CC_MODE_ENFORCE_STRONG_KDB_ON = 563,    /* Refuse a key store without a MAC or with a key in the clear. */
    ZEL_CC_MODE_ENFORCE_STRONG_KDB_OFF = 564,
    ZEL_CC_MODE_ENFORCE_RIP_ON = 567,           /* Destroy the connection on every I/O error. */
    ZEL_CC_MODE_ENFORCE_RIP_OFF = 568,
    ZEL_CC_MODE_DISABLE_PKCS11_ON = 561,        /* These six are accepted and have no effect. */
    ZEL_CC_MODE_DISABLE_PKCS11_OFF = 562,
    ZEL_CC_MODE_STRICT_BASIC_CONST_ON = 565,
    ZEL_CC_MODE_STRICT_BASIC_CONST_OFF = 566,
    ZEL_YRB_CC_MODE_DISABLE_ALT_TRNG_ON = 598,
    ZEL_YRB_CC_MODE_DISABLE_ALT_TRNG_OFF = 597,

    /* On and off for the attribute of the same name */
    ZEL_PROTOCOL_SSLV2_ON = 510,
    ZEL_PROTOCOL_SSLV2_OFF = 511,
    ZEL_PROTOCOL_SSLV3_ON = 512,
    ZEL_PROTOCOL_SSLV3_OFF = 513,
    ZEL_PROTOCOL_TLSV1_ON = 518,
    ZEL_PROTOCOL_TLSV1_OFF = 519,
    ZEL_ACCELERATOR_RAINBOW_CS_ON = 530,
    ZEL_ACCELERATOR_RAINBOW_CS_OFF = 531,
    ZEL_ACCELERATOR_NCIPHER_NF_ON = 532,
    ZEL_ACCELERATOR_NCIPHER_NF_OFF = 533,
    ZEL_AES_SUPPORT_ON = 540,
    ZEL_AES_SUPPORT_OFF = 541,
    ZEL_T61_AS_LATIN1_ON = 542,
    ZEL_T61_AS_LATIN1_OFF = 543,
    ZEL_FIPS_MODE_PROCESSING_ON = 544,
    ZEL_FIPS_MODE_PROCESSING_OFF = 545,
    ZEL_SSL_FIPS_MODE_PROCESSING_ON = 573,
    ZEL_SSL_FIPS_MODE_PROCESSING_OFF = 574,
    ZEL_YRB_FIPS_MODE_PROCESSING_ON = 575,
    ZEL_YRB_FIPS_MODE_PROCESSING_OFF = 576,
    ZEL_PKIX_CERT_VALIDATION_MODE_ON = 577,
    ZEL_PKIX_CERT_VALIDATION_MODE_OFF = 578,
    ZEL_ALLOW_UNAUTHENTICATED_RESUME_ON = 588,
    ZEL_ALLOW_UNAUTHENTICATED_RESUME_OFF = 589,
    ZEL_USE_SOC_MUTEX_ON = 590,
    ZEL_USE_SOC_MUTEX_OFF = 591,
    ZEL_USE_SESSION_PROTECTION_IO_ON = 592,
    ZEL_USE_SESSION_PROTECTION_IO_OFF = 593
};

/* ---- Certificates ------------------------------------------------------------------------------------------------ */

/** For zel_attribute_get_cert_info(). */
enum zel_cert_id {
    ZEL_PEER_CERT_INFO = 700,  /* S, after the handshake: the peer's certificate; no elements if it sent none. */
    ZEL_LOCAL_CERT_INFO = 701  /* E once initialised, S after the handshake: the own certificate. */
};

/** The items that describe a certificate. They are texts unless marked as bytes; absent values have no item. */
enum zel_cert_data_id {
    ZEL_CERTDATA_LABEL = 692,              /* Label of the key. */
    ZEL_CERTDATA_DER = 600,                /* The certificate (bytes). */
    ZEL_CERTDATA_BASE64 = 601,             /* The same in Base64, without a terminating zero. */
    ZEL_CERTDATA_SERIAL = 602,             /* Serial number, as "01:a2". */
    ZEL_CERTDATA_VERSION = 660,            /* Version, counted from 1. */
    ZEL_CERTDATA_SUBJECT_DER = 617,        /* Subject (bytes). */
    ZEL_CERTDATA_SUBJECT_DN = 616,         /* Subject in RFC 2253 form. */
    ZEL_CERTDATA_SUBJECT_CN = 610,         /* Its common name. */
    ZEL_CERTDATA_SUBJECT_L = 611,          /* Its locality. */
    ZEL_CERTDATA_SUBJECT_ST = 612,         /* Its state or province. */
    ZEL_CERTDATA_SUBJECT_C = 613,          /* Its country. */
    ZEL_CERTDATA_SUBJECT_O = 614,          /* Its organisation. */
    ZEL_CERTDATA_SUBJECT_OU = 615,         /* Its organisational unit. */
    ZEL_CERTDATA_SUBJECT_PC = 618,         /* Its postal code. */
    ZEL_CERTDATA_SUBJECT_EMAIL = 619,      /* Its e-mail addresses. */
    ZEL_CERTDATA_ISSUER_DER = 657,         /* Issuer (bytes). */
    ZEL_CERTDATA_ISSUER_DN = 656,          /* Issuer in RFC 2253 form. */
    ZEL_CERTDATA_ISSUER_CN = 650,          /* Its common name. */
    ZEL_CERTDATA_ISSUER_L = 651,           /* Its locality. */
    ZEL_CERTDATA_ISSUER_ST = 652,          /* Its state or province. */
    ZEL_CERTDATA_ISSUER_C = 653,           /* Its country. */
    ZEL_CERTDATA_ISSUER_O = 654,           /* Its organisation. */
    ZEL_CERTDATA_ISSUER_OU = 655,          /* Its organisational unit. */
    ZEL_CERTDATA_ISSUER_PC = 658,          /* Its postal code. */
    ZEL_CERTDATA_ISSUER_EMAIL = 659,       /* Its e-mail addresses. */
    ZEL_CERTDATA_SIGALG_OID = 661,         /* Signature algorithm, dotted. */
    ZEL_CERTDATA_SIGALG_NAME = 690,        /* Its name. */
    ZEL_CERTDATA_NOT_BEFORE_NUM = 662,     /* Start of validity, in seconds since the epoch. */
    ZEL_CERTDATA_NOT_BEFORE_NUMTEXT = 686, /* The same as a date in digits. */
    ZEL_CERTDATA_NOT_BEFORE = 681,         /* The same in words. */
    ZEL_CERTDATA_NOT_AFTER_NUM = 663,      /* End of validity, in seconds since the epoch. */
    ZEL_CERTDATA_NOT_AFTER_NUMTEXT = 687,  /* The same as a date in digits. */
    ZEL_CERTDATA_NOT_AFTER = 682,          /* The same in words. */
    ZEL_CERTDATA_PUBLIC_KEY_ALG = 664,     /* Algorithm of the public key, dotted. */
    ZEL_CERTDATA_PUBLIC_KEY = 665,         /* The public key in hexadecimal. */
    ZEL_CERTDATA_PUBLIC_KEY_SIZE = 666,    /* Its size in bits. */
    ZEL_CERTDATA_FINGERPRINT_ALG = 667,    /* Algorithm of the next item, dotted. */
    ZEL_CERTDATA_MD5 = 668,                /* MD5 fingerprint in hexadecimal. */
    ZEL_CERTDATA_SHA1 = 683,               /* SHA-1 fingerprint in hexadecimal. */
    ZEL_CERTDATA_SHA256 = 684,             /* SHA-256 fingerprint in hexadecimal. */
    ZEL_CERTDATA_ISSUER_UID = 669,         /* Issuer unique identifier in hexadecimal. */
    ZEL_CERTDATA_SUBJECT_UID = 670,        /* Subject unique identifier in hexadecimal. */
    ZEL_CERTDATA_SAN_EMAIL = 672,          /* Each alternative name that is an e-mail address, */
    ZEL_CERTDATA_SAN_DNS = 673,            /* a DNS name, */
    ZEL_CERTDATA_SAN_DIRNAME = 674,        /* a distinguished name, */
    ZEL_CERTDATA_SAN_URI = 675,            /* a URI, */
    ZEL_CERTDATA_SAN_IP = 676,             /* or an IP address (bytes), */
    ZEL_CERTDATA_SAN_IP_TEXT = 695,        /* which is followed by its text. */
    ZEL_CERTDATA_POLICY = 677,             /* Each policy, dotted. */
    ZEL_CERTDATA_EKU = 685,                /* Each extended key usage, dotted. */
    ZEL_CERTDATA_KEY_USAGE = 671,          /* Key usage bits in decimal. */
    ZEL_CERTDATA_IS_CA = 678,              /* "1" for a CA, else "0". */
    ZEL_CERTDATA_PATH_LEN = 679,           /* Path length constraint. */
    ZEL_CERTDATA_CRL_DP = 680,             /* Each CRL distribution point. */
    ZEL_CERTDATA_OCSP = 688                /* Each authority information access entry. */
};

/** One item of a certificate. */
typedef struct cms_cert_data_elem {
    int id;           /* a zel_cert_data_id */
    const char *data; /* a text ends with a zero byte */
    int length;       /* without that zero byte */
} cms_cert_data_elem_t;

/** For zel_attribute_get_data(), within ZEL_CLIENT_CERT_CALLBACK or after it. Both give a zel_string_list. */
enum zel_data_id {
    ZEL_DATA_SUPPORTED_KEYS = 720, /* S: labels of the keys that the server would accept. */
    ZEL_DATA_SERVER_ISSUERS = 721  /* S: the CAs that the server named, in RFC 2253 form. */
};

/** A list of texts. The empty list is a null pointer. */
typedef struct zel_string_list {
    const char *text;
    struct zel_string_list *next;
} zel_string_list;

/* ---- Callbacks --------------------------------------------------------------------------------------------------- */

/*
 * A callback runs on the thread of the call that needs it, unless stated. `user_data` is the address of the socket's
 * ZEL_USER_DATA, or null.
 */

/** For zel_attribute_set_callback(), with what to pass: a function (null removes it) or the address of a structure. */
enum zel_callback_id {
    ZEL_IO_CALLBACK = 800,                  /* E S: zel_io_callbacks [recv and send on ZEL_FD]. */
    ZEL_SID_CACHE_CALLBACK = 801,           /* E: zel_sid_cache_callbacks [the built-in cache]. */
    ZEL_CLIENT_CERT_CALLBACK = 802,         /* E: zel_client_cert_callback. */
    ZEL_PKCS11_CALLBACK = 803,              /* E S: zel_pkcs11_callbacks. */
    ZEL_ENVIRONMENT_CLOSE_CALLBACK = 804,   /* E: zel_handle_callback, as the environment is closed. */
    ZEL_CERT_VALIDATION_CALLBACK = 805,     /* E: zel_cert_validation_callback. */
    ZEL_RESET_SESSION_TYPE_CALLBACK = 806,  /* E S: zel_reset_session_type_callback. */
    ZEL_CIPHER_SESSION_RESET = 807,         /* E S: zel_handle_callback, when the peer renegotiates or updates its
                                               keys. */
    ZEL_LDAP_INIT = 808,                    /* E: zel_ldap_init_callback. */
    ZEL_TRACE_HOOK = 809,                   /* E: zel_trace_hook. */
    ZEL_YRB_ATTR_SET = 810,                 /* E: zel_provider_callback, to configure the crypto provider. */
    ZEL_DTLS_IO_CALLBACK = 811,             /* E S: zel_dtls_io_callbacks. DTLS has no default. */
    ZEL_CERT_EXPIRY_CALLBACK = 812,         /* E, S (not inherited): zel_cert_expiry_callback. */
    ZEL_CERT_PENDING_EXPIRY_CALLBACK = 813, /* E, S (not inherited): zel_cert_pending_expiry_callback. */
    ZEL_SID_CACHE_CALLBACK_EX = 814,        /* E: zel_sid_cache_callbacks_ex. Wins over ZEL_SID_CACHE_CALLBACK. */
    ZEL_YRB_ATTR_GET = 815,                 /* E: zel_provider_callback, to query the crypto provider. */
    ZEL_VALIDATION_DONE_CALLBACK = 816,     /* E: zel_socket_event_callback, on the validating thread, when a queued
                                               validation ends. */
    ZEL_PEER_CERT_READY_CALLBACK = 817,     /* E: zel_socket_event_callback, when a TLS 1.3 peer has proved its
                                               certificate. */
    ZEL_CIPHER_HIGHWATER_CALLBACK = 818,    /* E S: zel_cipher_highwater_callback. */
    ZEL_FIRST_FAILURE_CALLBACK = 819,       /* E: zel_handle_callback, when anything unexpected is traced. One per
                                               process. */
    ZEL_HTTP_TRANSFER_CALLBACK = 820        /* E: zel_http_transfer_callback [the HTTP library]. */
};

/** Is told the environment or socket concerned. */
typedef void (*zel_handle_callback)(zel_handle handle);
typedef void (*zel_socket_event_callback)(zel_handle soc, void *user_data);

/** As recv() and send(): the bytes moved, 0 if the peer has gone, or -1 with errno set (EAGAIN: would block). */
typedef int (*zel_read_callback)(int fd, void *buffer, int length, void *user_data);
typedef int (*zel_write_callback)(int fd, const void *buffer, int length, void *user_data);

/** These two are kept but never called. */
typedef unsigned int (*zel_get_peer_id_callback)(int fd);
typedef int (*zel_set_socket_options_callback)(int fd, int option);

/**
 * Is called when the transport would block and there is no ZEL_SKIO_TIMEOUT. The transfer began at `start_time`
 * (seconds since the epoch) and has moved `done` of `wanted` bytes. Returns 0 to try again or a negative value to
 * give up.
 */
typedef int (*zel_would_block_callback)(zel_handle soc, int fd, int writing, long start_time, int wanted, int done);

/** The transport of a stream connection. A null member leaves the current function in place. */
typedef struct zel_io_callbacks {
    zel_read_callback read;
    zel_write_callback write;
    zel_get_peer_id_callback get_peer_id;
    zel_set_socket_options_callback set_socket_options;
    zel_would_block_callback would_block;
} zel_io_callbacks;

enum zel_dtls_io_constant {
    ZEL_DTLS_IO_VERSION = 1,       /* The version of zel_dtls_io_callbacks. */
    ZEL_DTLS_IO_WOULD_BLOCK = -30, /* Result: the transport would block. Also what a read returns when nothing came
                                      within a short wait: a handshake then sends a flight again if its time-out has
                                      passed, and reads again or gives ZEL_EVENT_IO_WANT_READ; a read of data gives
                                      ZEL_WOULD_BLOCK. */
    ZEL_DTLS_IO_TIMED_OUT = -31,   /* Result of a read: give up waiting. A handshake ends at once with
                                      ZEL_WOULD_BLOCK and sends nothing again; a read of data gives ZEL_WOULD_BLOCK. */
    ZEL_DTLS_IO_TOO_LARGE = -31    /* Result of a write: the datagram exceeds the path MTU. */
};

/**
 * Move one datagram. They return its size, a zel_dtls_io_constant, or another negative value on error. A read of 0 is
 * an empty datagram, which is dropped; only with ZEL_DTLS_PMTU 0 (a stream) does it mean that the peer has gone.
 * `connection` is opaque and is not a handle. A lost flight is sent again only between two calls of the read
 * function, so it returns ZEL_DTLS_IO_WOULD_BLOCK when nothing comes within a short wait (the first resend is due a
 * second after the flight).
 */
typedef int (*zel_dtls_read_callback)(void *connection, int fd, void *buffer, int length, void *user_data);
typedef int (*zel_dtls_write_callback)(zel_handle soc, int fd, const void *buffer, int length, void *user_data);

/** The transport of a DTLS connection. A null member leaves the current function in place. */
typedef struct zel_dtls_io_callbacks {
    int version; /* ZEL_DTLS_IO_VERSION */
    zel_dtls_read_callback read;
    zel_dtls_write_callback write;
} zel_dtls_io_callbacks;

/** A serialised session. Its master secret is encrypted under the key store password. */
typedef struct zel_session_blob {
    unsigned int length;
    unsigned char *data;
} zel_session_blob;

/**
 * A session cache of the application's own; all four functions are required and may run on several threads at once.
 * `version` is 20 for SSL 2.0 and 30 for later versions. `get` returns null or a blob that it gets back through
 * `release`. The blob that `put` is given is valid during the call only.
 */
typedef struct zel_sid_cache_callbacks {
    zel_session_blob *(*get)(const unsigned char *key, unsigned int key_length, int version);
    void (*put)(const zel_session_blob *session, const unsigned char *key, unsigned int key_length, int version);
    void (*remove)(const unsigned char *key, unsigned int key_length, int version);
    void (*release)(zel_session_blob *session);
} zel_sid_cache_callbacks;

/** The same with a context. A null context is replaced by the environment handle, in the caller's structure too. */
typedef struct zel_sid_cache_callbacks_ex {
    zel_session_blob *(*get)(const unsigned char *key, unsigned int key_length, int version, void *context);
    void (*put)(const zel_session_blob *session, const unsigned char *key, unsigned int key_length, int version,
                void *context);
    void (*remove)(const unsigned char *key, unsigned int key_length, int version, void *context);
    void (*release)(zel_session_blob *session, void *context);
    void *context;
} zel_sid_cache_callbacks_ex;

/**
 * Is called on a client when the server asks for a certificate. It may read zel_attribute_get_data() and set
 * ZEL_KEYRING_LABEL. Returns ZEL_OK to use that label or ZEL_ERROR_NO_CERTIFICATE to send none; anything else ends
 * the handshake.
 */
typedef int (*zel_client_cert_callback)(zel_handle soc);

enum zel_pkcs11_prompt_constant {
    ZEL_PKCS11_PROMPT_OK = 1501,    /* Result: go ahead. Anything else skips the token. */
    ZEL_PKCS11_PASSWORD_SIZE = 100  /* Size of the login prompt's buffer. */
};

/**
 * Ask the user for a token and for its password while a client certificate is chosen. On entry `password` is empty,
 * or "0xFFFFFFFF" after a wrong one; the answer is a zero-terminated text.
 */
typedef int (*zel_pkcs11_insert_prompt)(zel_handle soc);
typedef int (*zel_pkcs11_login_prompt)(const char *token_label, char *password, zel_handle soc);

typedef struct zel_pkcs11_callbacks {
    zel_pkcs11_insert_prompt insert_prompt;
    zel_pkcs11_login_prompt login_prompt;
} zel_pkcs11_callbacks;

enum zel_validation_mode {
    ZEL_VALIDATION_OVERRIDE = 900,   /* The callback validates in place of the library. It is given the chain as
                                        received. */
    ZEL_VALIDATION_SUPPLEMENT = 901  /* The library validates first. */
};

enum zel_validation_certificates {
    ZEL_CERTIFICATES_AS_RECEIVED = 950, /* The peer's chain as it came. */
    ZEL_CERTIFICATES_AS_BUILT = 951,    /* The chain that validation built, up to the root. */
    ZEL_CERTIFICATES_PEER_ONLY = 952    /* The peer's own certificate. */
};

/**
 * Judges the peer's certificates, and returns 0 to accept them. `chain` is laid out as in a Certificate message: a
 * 3-byte total length, then each certificate with a 3-byte length in front. When supplementing, the function is called
 * if `status` is 0, ZELVAL_ERROR_UNKNOWN_CRIT_XTNS or ZELVAL_ERROR_NO_CRLS_FOR_CRL_DIST_PTS; when overriding, `status`
 * is ZEL_VALIDATION_OVERRIDE.
 */
typedef struct zel_cert_validation_callback {
    int (*validate)(const unsigned char *chain, int status);
    int mode;         /* a zel_validation_mode */
    int certificates; /* a zel_validation_certificates */
} zel_cert_validation_callback;

/**
 * Is called on a server that is about to resume the session with this Base64 id, up to TLS 1.2. Raising *session_type
 * from ZEL_SERVER_SESSION to a type with client authentication forces a full handshake.
 */
typedef void (*zel_reset_session_type_callback)(int *session_type, const char *session_id);

/** Are told of own certificates: an environment's at initialisation, a socket's when its key is chosen. */
typedef void (*zel_cert_expiry_callback)(zel_handle handle, const char *label);
typedef void (*zel_cert_pending_expiry_callback)(zel_handle handle, const char *label, int days_left);

/** Is called 16384 records before the limit of ZEL_ENFORCE_GCM_RESTRICTION_EX: time to refresh the keys. */
typedef void (*zel_cipher_highwater_callback)(zel_handle soc, int fd, void *user_data);

typedef struct zel_ldap_init_parameters {
    int reserved;     /* 0 */
    const char *host; /* the configured server */
    int port;
    int value;        /* out: the application's own */
    void *connection; /* out: the LDAP connection */
} zel_ldap_init_parameters;

/** Opens the directory connection in the library's place. *size is that of the parameters. Returns 0 on success. */
typedef int (*zel_ldap_init_callback)(zel_handle env, zel_ldap_init_parameters *parameters, int *size);

/** Is called while the crypto provider is attached. Returns 0 on success. */
typedef int (*zel_provider_callback)(void *provider);

/**
 * Receives every trace record of the process, on the thread that writes it; setting it starts the trace. There is one
 * hook per process, and its environment serves no other purpose: it cannot be initialised.
 */
typedef void (*zel_trace_hook)(zel_handle env, const char *record, size_t length);

/**
 * Fetches an OCSP response or a CRL, and returns 0 on success. It is called twice: first with a null `response`, to
 * report the size through *length and the HTTP status through *code, then with a buffer of that size. `proxy` is empty
 * or "host:port". With `post` set, `body` is the Base64 form of the bytes to send as `content_type`.
 */
typedef int (*zel_http_transfer_callback)(zel_handle env, const char *url, const char *proxy, unsigned char post,
                                          const char *content_type, const char *body, char *response, int *length,
                                          int *code);

/* ---- Operations -------------------------------------------------------------------------------------------------- */

/** For zel_secure_soc_misc(). All but the last two need a completed handshake. */
enum zel_socket_operation {
    ZEL_MISC_SELECT_SECOND_KEY = 98,        /* Make the key labelled "second" the connection's own. */
    ZEL_MISC_REPLACE_SESSION_ID = 99,       /* Give the session a new identity. */
    ZEL_MISC_REFRESH_KEYS = 100,            /* Update the keys in TLS 1.3; before that, renegotiate with the same
                                               session. */
    ZEL_MISC_UNCACHE_SESSION = 101,         /* Remove the session from the cache. */
    ZEL_MISC_SEND_CLOSE = 102,              /* Send close_notify. The socket stays open. */
    ZEL_MISC_RENEGOTIATE_NEW_SESSION = 103, /* Update the keys in TLS 1.3; before that, renegotiate with a new
                                               session. */
    ZEL_MISC_SEND_SESSION_TICKET = 104,     /* TLS 1.3 server: send another ticket. */
    ZEL_MISC_REQUEST_CLIENT_CERT = 105,     /* TLS 1.3 server: ask for a client certificate, at most four times. */
    ZEL_MISC_CHECK_SESSION_CACHED = 106,    /* ZEL_OK if the cache holds the session, else ZEL_INVALID_SESSION. */
    ZEL_MISC_VALIDATE_OWN_CERT = 107,       /* Validate the certificate of ZEL_KEYRING_LABEL. */
    ZEL_MISC_TEST_FIRST_FAILURE = 108       /* Write a first-failure record and return ZEL_INTERNAL_ERROR. */
};

/** For zel_environment_misc(). */
enum zel_environment_operation {
    ZEL_ENV_MISC_REOPEN_DEFAULTS = 100,      /* Before initialisation: start over, ignoring the environment
                                                variables. */
    ZEL_ENV_MISC_RUN_VALIDATION_QUEUE = 101, /* After it: run the queued validations on this thread. */
    ZEL_ENV_MISC_TEST_INT_EXCEPTION = 102    /* Before it: return ZEL_ERROR_UNEXPECTED_INT_EXCEPTION. */
};

/** For zel_environment_misc_ex(), once initialised. */
enum zel_environment_operation_ex {
    ZEL_MISC_EX_UNCACHE_SESSION_ID = 10000, /* Remove the server session with this ZEL_SID_VALUE. */
    ZEL_MISC_EX_UNCACHE_PEER_ID = 10001     /* Remove the client session with this ZEL_PEER_ID. */
};

/* ---- Functions --------------------------------------------------------------------------------------------------- */

/* Unless stated, a function returns a zel_status. What it hands out belongs to the library. */

/**
 * Makes an environment with the default settings, then applies the process's ZEL_* variables, most of which are named
 * after their attribute. ZEL_TRACE_FILE starts the trace, and ZEL_SID_CACHE_KEY_PHRASE replaces the phrase that goes
 * into the key of a zel_session_blob.
 */
ZEL_API int zel_environment_open(zel_handle *env);

/** Opens the key store and fixes the settings. After a failure, set the password again before retrying. */
ZEL_API int zel_environment_init(zel_handle env);

/** Destroys the environment and sets *env to null; see ZEL_ENVIRONMENT_CLOSE_OPTIONS. */
ZEL_API int zel_environment_close(zel_handle *env);

/** Runs a zel_environment_operation, which may replace *env. */
ZEL_API int zel_environment_misc(zel_handle *env, int operation);

/** Runs a zel_environment_operation_ex. */
ZEL_API int zel_environment_misc_ex(zel_handle *env, int operation, const char *data, int length);

/** Makes a secure socket on an initialised environment. */
ZEL_API int zel_secure_soc_open(zel_handle env, zel_handle *soc);

/**
 * Runs the handshake. With ZEL_USE_IO_EVENTS_HANDSHAKE, call it again after each ZEL_EVENT status. In DTLS a lost
 * flight is sent again only while the library runs: after ZEL_EVENT_IO_WANT_READ, call it again when a short wait
 * passes even if nothing came, and let the read function of ZEL_DTLS_IO_CALLBACK return ZEL_DTLS_IO_WOULD_BLOCK, not
 * ZEL_DTLS_IO_TIMED_OUT, when nothing comes in time.
 */
ZEL_API int zel_secure_soc_init(zel_handle soc);

/**
 * Reads up to `length` bytes and stores their number in *count. With a null buffer it only counts the bytes that are
 * already waiting. The peer's close_notify and a transport that just ends both give ZEL_ERROR_SOCKET_CLOSED; only
 * ZEL_TLS_ALERT_VALUE_RECEIVED tells a clean end from a truncation:
 *
 *     zel_attribute_get_numeric_value(soc, ZEL_TLS_ALERT_VALUE_RECEIVED, &alert);   (1: close_notify, 0: none)
 */
ZEL_API int zel_secure_soc_read(zel_handle soc, void *buffer, int length, int *count);

/** As zel_secure_soc_read(), but the bytes stay to be read. */
ZEL_API int zel_secure_soc_peek(zel_handle soc, void *buffer, int length, int *count);

/**
 * Writes `length` bytes and stores their number in *count. If the transport would block (ZEL_WOULD_BLOCK, or
 * ZEL_EVENT_IO_WANT_WRITE with ZEL_USE_IO_EVENTS), repeat the same call when it can go on: nothing is counted until
 * then, and then every byte is counted and sent once. With I/O events a write of length 0 finishes the blocked write
 * too and gives its count. A write of other data finishes the blocked one first, whose count is then never given,
 * and gives the event until that one is out. A TLS 1.3 write that gives ZEL_EVENT_IO_WANT_READ has sent its data
 * while an exchange that the peer started is still open: read, which finishes the exchange, then repeat the write.
 *
 * In DTLS one call writes one record, in every mode, blocking too: at most ZEL_MTU bytes, the record payload that
 * ZEL_DTLS_PMTU leaves. With ZEL_USE_IO_EVENTS an SSL 3.0 or TLS call, too, writes at most one record, ZEL_MTU
 * bytes: below TLS 1.3 16384 less what the suite adds (16320 with AES-GCM or a CBC suite whose MAC is SHA-256, 16304
 * with SHA-384, more with older suites), 15384 until this end's first ChangeCipherSpec, and less under a smaller
 * agreed maximum fragment length; 16384 in TLS 1.3. A longer write gives ZEL_INVALID_BUFFER_SIZE, whose text reads
 * "The buffer size is negative or zero", and sends nothing; cut the data yourself.
 */
ZEL_API int zel_secure_soc_write(zel_handle soc, const void *buffer, int length, int *count);

/**
 * Runs a zel_socket_operation. On a socket that is waiting for an event it first continues the waiting work, and
 * once a handshake that waited for the transport is done it runs the operation as well: so continue a renegotiation
 * that gave ZEL_EVENT_IO_WANT_READ with zel_secure_soc_init(), since this call would begin another.
 */
ZEL_API int zel_secure_soc_misc(zel_handle soc, int operation);

/** Destroys the socket and sets *soc to null. It sends nothing and leaves the descriptor open. */
ZEL_API int zel_secure_soc_close(zel_handle *soc);

/** Sets a zel_buffer_id. A length of 0 stands for a zero-terminated text, and a null value is empty. */
ZEL_API int zel_attribute_set_buffer(zel_handle handle, int id, const char *value, int length);

/**
 * Reads a zel_buffer_id without copying it; an unset value is null with length 0. The value stays valid until the
 * attribute is set or read again, or until its connection or handle ends.
 */
ZEL_API int zel_attribute_get_buffer(zel_handle handle, int id, const char **value, int *length);

/** Set and read a zel_numeric_id. */
ZEL_API int zel_attribute_set_numeric_value(zel_handle handle, int id, int value);
ZEL_API int zel_attribute_get_numeric_value(zel_handle handle, int id, int *value);

/** Set and read a zel_enum_id. */
ZEL_API int zel_attribute_set_enum(zel_handle handle, int id, int value);
ZEL_API int zel_attribute_get_enum(zel_handle handle, int id, int *value);

/** Installs a zel_callback_id. A structure is copied. */
ZEL_API int zel_attribute_set_callback(zel_handle handle, int id, void *callback);

/** Describes the certificate that a zel_cert_id names. The array stays valid until the handle is closed. */
ZEL_API int zel_attribute_get_cert_info(zel_handle handle, int id, const cms_cert_data_elem_t **elements, int *count);

/** Reads a zel_data_id. */
ZEL_API int zel_attribute_get_data(zel_handle soc, int id, void **data);

/**
 * Validates a chain as the socket would its peer's: one DER certificate, or certificates in the form of
 * ZEL_PEER_CERT_CHAIN. A refused chain gives ZEL_ERROR_CERT_VALIDATION or ZEL_ERROR_UNKNOWN_ERROR; the reason is in
 * zel_get_last_validation_error().
 */
ZEL_API int zel_validate_certificate_chain(zel_handle soc, const void *chain, unsigned int length);

/** Describes the certificate of a key. It takes an initialised environment, or a socket after its handshake. */
ZEL_API int zel_get_cert_by_label(zel_handle handle, const char *label, const cms_cert_data_elem_t **elements,
                                  int *count);

/** Returns the outcome of the socket's last validation: 0 or a ZELVAL_ERROR status. */
ZEL_API int zel_get_last_validation_error(zel_handle soc);

/** Checks that the key with this label is usable and has this password. */
ZEL_API int zel_validate_password(zel_handle handle, const char *label, const char *password);

/**
 * Starts the trace of the process and returns ZEL_TRACE_STARTED; with a null file name it only changes the masks. The
 * library is component 0x40. Its levels are 1 information, 2 errors, 0x20 the application's messages, 0x80000000
 * function entry and 0x40000000 function exit.
 */
ZEL_API int zel_start_trace(const char *file, unsigned int components, unsigned int levels);

/** The same with the size at which a file is set aside [26214400] and the number of files kept [2]. */
ZEL_API int zel_start_trace_ext(const char *file, unsigned int options, unsigned int components, unsigned int levels,
                                uint64_t file_size, uint64_t file_count);

/** Stops the trace and returns ZEL_TRACE_STOPPED. */
ZEL_API int zel_stop_trace(void);

/** Return the name and the message of a status, or "Error value unknown". */
ZEL_API const char *zel_strerror(int status);
ZEL_API const char *zel_msgerror(int status);

/* ---- Texts ------------------------------------------------------------------------------------------------------- */

/** The library's legal notice. */
ZEL_API extern const char zel_legal_notice[];

/**
 * What the library is: one line per key, the key with its colon, blanks and the value. "FileVersion:" gives the
 * version as four numbers joined by dots.
 */
ZEL_API extern const char zel_version_info[];

/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif /* ZELSSL_H */
