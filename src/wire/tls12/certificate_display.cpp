#include <charconv>
#include <ctime>

#include "platform/x509/certificate.h"
#include "wire/tls12/display.h"

namespace zel::zelsslProtocolDissector {
namespace {

/// A short serial number as a number, a long one as its bytes.
void showSerial(Display& out, ByteView serial) {
    if (serial.size() > sizeof(uint64_t)) return out.line("Serial# ", toHex(serial));
    char digits[2 * sizeof(uint64_t)];
    const char* const end = std::to_chars(std::begin(digits), std::end(digits), readBigEndian(serial), 16).ptr;
    out.line("Serial# 0x", std::string_view(digits, static_cast<size_t>(end - digits)));
}

void showTime(Display& out, std::string_view label, std::time_t seconds) {
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    char text[64];
    out.line(label, std::string_view(text, std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S UTC", &fields)));
}

void showExtension(Display& out, const CertificateExtension& extension) {
    const std::string label =
        concat("extnID: ", extension.id, extension.critical ? " " : " ~", "critical: ", " extnValue: ");
    if (extension.value.empty()) return out.line(label);
    // The value's first row goes on the label's line, and an empty line follows its rows.
    out.dump(extension.value, label);
    out.line();
}

/// The algorithm that is named beside the signature, outside the signed part.
std::string outerSignatureAlgorithm(ByteView certificate) {
    auto fields = der::Reader::open(certificate);
    fields.read();
    return fields.enter().readObjectId();
}

void showSummary(Display& out, const Certificate& certificate) {
    out.line("Version ", certificate.version());
    out.line("Subject[", certificate.subject().toString(), "]");
    out.line("Issuer[", certificate.issuer().toString(), "]");
    showSerial(out, certificate.serialNumber());
    out.line("Public Key ", oid::displayName(certificate.keyAlgorithm().id));
    out.dump(certificate.subjectPublicKey());
    out.line("Signature Algorithm ", oid::displayName(outerSignatureAlgorithm(certificate.der())));
    showTime(out, "NotBefore ", certificate.notBefore());
    showTime(out, "NotAfter ", certificate.notAfter());
    for (const auto& extension : certificate.extensions()) showExtension(out, extension);
    if (certificate.extensions().empty()) out.line("No Extensions");
}

}  // namespace

void showCertificate(Display& out, ByteView der) {
    out.bytes(der);
    out.emptyLine();
    // A certificate that does not parse, or whose outer algorithm does not, shows nothing of its summary.
    out.attempt<ZELException>([&] { showSummary(out, Certificate(defaultAlgorithmFactory(), der)); },
                              [&] { out.line("Version Parse Error"); });
    out.line();
}

}  // namespace zel::zelsslProtocolDissector
