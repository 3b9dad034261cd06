#!/usr/bin/env python3
"""check_doc_names.py DOC_NAMES: the checker passes a small developer document that is true of the code, and fails
each copy of it that has one false line planted, naming the planted text at its line."""
import pathlib
import subprocess
import sys
import tempfile

TRUE_DOCUMENT = """\
# Records

`RecordWriter::SSL_WriteCompressedFragment` (`tls12/engine/record_writer.h`, `.cpp`) protects one fragment, and its
`ProtectionTrace` writes "SSL_WriteCompressedFragment" around it. `SSLHandle::agreed` is a `HelloChoices`, and a
record's type a `ContentType` such as `ContentType::Alert`. Each TLS 1.3 record written is traced as
"TLSRecord::Write()" followed by its length, with `ZEL_TRACE(kTraceMessages, ...)`; `ZEL_TRACE_LEAF_FUNCTION` and
the `kTrace*` levels are in `common/trace.h`, and `ZEL_TRACE_FUNCTION` (`common/trace.h`) traces a function's entry.
`ZEL_API` (`include/zelssl.h`) marks what the library exports, and over DTLS `zel_secure_soc_write`
(`api/socket_data.cpp`) takes at most `ZEL_MTU` bytes.

`HandshakeTrace` (`tests/api/handshake_trace_test.cpp`) compares the traces; rewrite them with `ZEL_WRITE_TRACES=1`,
and check this with `scripts/doc_names`.

    RecordHeader{type, context.version, length}.write(record);
    ZEL_TRACE_FUNCTION("TLSV12Protocol::RcvClientKeyExchange");

The turns are those of `HandshakeState::Expecting::CertificateStatus` and the like, and the alias
`DTLSV10ServerHello::kType` is the type of the hello that it stands for; `tls13ExtnProcessor::decode` is a pointer to
a function, `HashState::room_` an aligned array, and `zel::HandshakeState::agreed` a member of a class in its
namespace. The presets' `binaryDir` (`CMakePresets.json`) is where a build goes. `ProtectionTrace` in
`tls12/engine/record_writer.cpp`, `RecordWriter` and `readRsaInTls12` in `tls12/engine/record_writer.h` and
`tls12/key_exchange/client_key_exchange.cpp` hold their parts, and `RecordProtection::kMax*` bounds what a record
grows by.

Add the row to `kSuites` in `negotiation/suite_table.cpp`:

    {0xC0AC, "TLS_ECDHE_ECDSA_WITH_AES_128_CCM", EcdheEcdsa, kAes128Ccm, kNoMac, kPrf256, kBoth12},

| name | what | where |
|---|---|---|
| `RecordWriter`, `SSL_WriteFragment` | the record writer | `tls12/engine/record_writer.h`, `.cpp` |
| `TLSV10HandshakeFlight`, `addMessage`, `kGatheredMessages`, `endsRecord` | the flight | `tls12/engine/flight.cpp` |

| trace text | written by | where |
|---|---|---|
| "SSL_Write" | `RecordWriter::queue` and `write` | `tls12/engine/record_writer.cpp` |
"""

# What each plant holds, the lines that plant it at the end of the document, and the text that the fault must name at
# one of them. A row of a table continues the last table; anything else is a paragraph (or a table) of its own.
PLANTS = [
    ("a member of a forward-declared class", "`SSLHandle::Send`", "SSLHandle::Send"),
    ("a class of the owner's file, outside its braces", "`HandshakeState::HandshakeChoices`", "HandshakeChoices"),
    ("a member that no class has", "`RecordWriter::protectAll`", "RecordWriter::protectAll"),
    ("a parameter taken for a member", "`RecordWriter::type`", "RecordWriter::type"),
    ("an access label taken for a member", "`RecordWriter::public`", "RecordWriter::public"),
    ("a default value taken for a member", "`ZelSSLSessionRecord::kMaxPlaintextLength`", "kMaxPlaintextLength"),
    ("a template's argument taken for a member", "`DTLSWriteRecord::DTLSEpochState`",
     "DTLSWriteRecord::DTLSEpochState"),
    ("a base that a constructor initialises, taken for a member", "`ZELSSLEnvHandle::HandleHeader`",
     "ZELSSLEnvHandle::HandleHeader"),
    ("an enumeration's underlying type taken for a member", "`HandshakeState::uint8_t`", "HandshakeState::uint8_t"),
    ("a member defined out of line, taken for one of its namespace", "`zel::readHeader`", "zel::readHeader"),
    ("a member of another class of the same name", "`zel::Transfer::curl_`", "Transfer::curl_"),
    ("an enumerator of another enumeration of the same name", "`HandshakeState::Expecting::EncryptedExtensions`",
     "Expecting::EncryptedExtensions"),
    ("the start of a string", '"TLSV12Protocol::RcvClientKey" is traced.', "TLSV12Protocol::RcvClientKey"),
    ("a start without its marking", 'Each is traced as "TLSRecord::Write()".', "TLSRecord::Write()"),
    ("the start of a string in code", '`ZEL_TRACE_FUNCTION("TLSV12Protocol::RcvClientKey")`', "RcvClientKey"),
    ("a text in no string", '"No such trace text" is traced.', "No such trace text"),
    ("a name of the tests alone", "`ConnectionPair` connects two ends.", "ConnectionPair"),
    ("a test beside another test's path", "`HandshakeTrace` (`tests/api/trace_test.cpp`)", "HandshakeTrace"),
    ("a case that its test lacks", "`HandshakeTrace.NoSuchCase` (`tests/api/handshake_trace_test.cpp`)", "NoSuchCase"),
    ("a name placed in a file that lacks it", "`readRsaInTls12` (`tls12/engine/state_machine.cpp`) reads it.",
     "readRsaInTls12"),
    ('a name placed in a file that lacks it, by "in"',
     "`readRsaInTls12` in `tls12/engine/state_machine.cpp` reads it.", "readRsaInTls12"),
    ("a name of a list placed in a file that lacks it, after a list placed truly",
     "`ProtectionTrace` in `tls12/engine/record_writer.cpp`, `RecordWriter` and `readRsaInTls12` in\n"
     "`tls12/engine/record_writer.h`.", "readRsaInTls12"),
    ("a name placed in a file that only uses it", "`maxFragmentLength` (`tls12/engine/operations.cpp`) is the limit.",
     "maxFragmentLength"),
    ("a name of no code", "`NoSuchFunction(handle)`", "NoSuchFunction"),
    ("a name of the export map alone", "`ZELSSL` names what the library exports.", "ZELSSL"),
    ("a prefix of no name", "`kNoSuchTable_`", "kNoSuchTable_"),
    ("a prefix of no member of the owner, though of other names", "`RecordWriter::kMax*`", "RecordWriter::kMax*"),
    ("a name in a code block", "    NoSuchFunction(handle);", "NoSuchFunction"),
    ("the start of a string in a code block", '    ZEL_TRACE_FUNCTION("TLSV12Protocol::RcvClientKey");',
     "TLSV12Protocol::RcvClientKey"),
    ("a build file's name where no build file is named", "`configurePresets` lists the presets.", "configurePresets"),
    ("a name in a span that goes on over a line's end", "`refuse(handle,\nnoSuchAlert, text)`", "noSuchAlert"),
    ("a file that is not there", "`tls12/engine/no_such_file.cpp`", "tls12/engine/no_such_file.cpp"),
    ("a sibling that is not there", "`tls12/engine/record_writer.h`, `.c`", ".c"),
    ("a file name of no file", "`no_such_file.h`", "no_such_file.h"),
    ("a script that is not there", "`scripts/no_such_script`", "scripts/no_such_script"),
    ("a variable that the script does not read", "`NO_SUCH_VARIABLE=1 scripts/test`", "reads no NO_SUCH_VARIABLE"),
    ("a public name that the header lacks", "Set ZEL_NO_SUCH_ATTRIBUTE first.", "ZEL_NO_SUCH_ATTRIBUTE"),
    ("a name that a row's file lacks", '| "SSL_Write" | `SSL_Read` | `tls12/engine/record_writer.cpp` |', "SSL_Read"),
    ("a name that a row's file only uses", "\n| name | what | where |\n|---|---|---|\n"
     "| `maxFragmentLength` | the largest fragment | `tls12/engine/operations.cpp` |", "maxFragmentLength"),
    ("a trace text that a row's file lacks",
     '| "SSL_WriteCompressed" | `ProtectionTrace` | `tls12/engine/record_writer.cpp` |', '"SSL_WriteCompressed"'),
    ("a whole string of the library that only starts one of the row's file",
     '| "TLSV12Protocol::RcvClientKeyExchange" | `readRsaInTls12` | `tls12/key_exchange/client_key_exchange.cpp` |',
     '"TLSV12Protocol::RcvClientKeyExchange"'),
]


def main():
    checker = str(pathlib.Path(sys.argv[1]).resolve())
    with tempfile.TemporaryDirectory() as work:
        folder = pathlib.Path(work)
        documents = {"true": TRUE_DOCUMENT}
        planted = []
        for number, (what, line, named) in enumerate(PLANTS):
            text = TRUE_DOCUMENT + ("" if line.startswith("|") else "\n") + line + "\n"
            lines = range(text.count("\n") - line.count("\n"), text.count("\n") + 1)
            documents[f"plant{number}"] = text
            planted.append((what, named, lines, f"plant{number}"))
        for name, text in documents.items():
            (folder / f"{name}.md").write_text(text)
        # One run checks every document; each fault begins with its own document's name.
        result = subprocess.run(
            [checker, "--as", "docs/development.md", *(f"{name}.md" for name in documents)],
            capture_output=True, text=True, cwd=folder,
        )
    faults = result.stderr.splitlines()

    def faults_of(name, lines=None):
        return [fault for fault in faults if fault.startswith(f"{name}.md:")
                and (lines is None or any(fault.startswith(f"{name}.md:{n}:") for n in lines))]

    failures = [] if result.returncode != 0 else ["the checker exits 0 on documents with faults"]
    if faults_of("true"):
        failures.append("the true document fails:\n" + "\n".join(faults_of("true")))
    for what, named, lines, name in planted:
        if not any(named in fault for fault in faults_of(name, lines)):
            failures.append(f"{what} ({named}) is not caught at line {lines[0]}:\n" + "\n".join(faults_of(name)))
        else:
            print(f"caught: {what}")
    for failure in failures:
        print(failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


main()
