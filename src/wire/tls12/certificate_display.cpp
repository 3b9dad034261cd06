#include <ctime>

#include "platform/x509/certificate.h"
#include "wire/tls12/display.h"

namespace zel::zelsslProtocolDissector {
namespace {

std::string serialText(ByteView serial) {
    return serial.size() <= sizeof(uint64_t) ? "0x" + hexNumber(readBigEndian(serial), 1) : toHex(serial);
}

std::string timeText(std::time_t seconds) {
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    char text[64];
    return {text, std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S UTC", &fields)};
}

/// The algorithm that is named beside the signature, outside the signed part.
std::string outerSignatureAlgorithm(ByteView certificate) {
    auto fields = der::Reader::open(certificate);
    fields.read();
    return fields.enter().readObjectId();
}

std::string summaryOf(const Certificate& certificate) {
    Display out;
    out.line("Version ", std::to_string(certificate.version()));
    out.line("Subject[", certificate.subject().toString(), "]");
    out.line("Issuer[", certificate.issuer().toString(), "]");
    out.line("Serial# ", serialText(certificate.serialNumber()));
    out.line("Public Key ", oid::displayName(certificate.keyAlgorithm().id));
    out.dump(certificate.subjectPublicKey());
    out.line("Signature Algorithm ", oid::displayName(outerSignatureAlgorithm(certificate.der())));
    out.line("NotBefore ", timeText(certificate.notBefore()));
    out.line("NotAfter ", timeText(certificate.notAfter()));
    for (const auto& extension : certificate.extensions()) {
        out.write(concat("extnID: ", extension.id, extension.critical ? " " : " ~", "critical: ", " extnValue: "));
        out.dump(extension.value);
        out.emptyLine();
    }
    if (certificate.extensions().empty()) out.line("No Extensions");
    return std::move(out).take();
}

std::string summaryOf(ByteView der) {
    try {
        return summaryOf(Certificate(defaultAlgorithmFactory(), der));
    } catch (const ZELException&) {
        return "Version Parse Error\n";
    }
}

}  // namespace

void showCertificate(Display& out, ByteView der) {
    out.bytes(der);
    out.emptyLine();
    const std::string summary = summaryOf(der);
    for (const auto line : std::views::split(summary, '\n')) out.line(std::string_view(line.begin(), line.end()));
}

}  // namespace zel::zelsslProtocolDissector
