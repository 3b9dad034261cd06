/*
 * Keeps passwords masked in memory, reads them from stash files and judges their strength. A
 * password is combined with a random pad of its own length on the way in, and the same operation
 * on both halves brings it back. Buffers that hold the plain text here are `SecretBytes`, which
 * wipe themselves when released.
 */
#include "platform/base/password.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "platform/base/exception.h"

namespace zel {
namespace {

// Both inputs need the same length, as the result takes the size of `a`. Applying the same pad
// twice restores the input: 41 with pad 5A gives 1B, and 1B with 5A gives 41.
SecretBytes exclusiveOr(ByteView a, ByteView b) {
    SecretBytes result(a.size());
    std::ranges::transform(a, b, result.begin(), std::bit_xor<uint8_t>());
    return result;
}

// Passwords arrive before any crypto provider is attached, so the pad comes straight from the kernel.
SecretBytes randomPad(size_t size) {
    SecretBytes pad(size);
    for (size_t filled = 0; filled < size;) {
        // The kernel may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from what is filled.
        const ssize_t count = getrandom(pad.data() + filled, size - filled, 0);
        if (count < 0 && errno != EINTR) throw ZELException(PlatformError::CryptoFailed, "no random bytes");
        if (count > 0) filled += count;
    }
    return pad;
}

}  // namespace

// `pad_` must stay declared before `masked_`: members are initialised in that order, and the mask
// reads the pad.
ZELPasswordEncryptor::ZELPasswordEncryptor(ByteView password)
    : pad_(randomPad(password.size())), masked_(exclusiveOr(password, pad_)), set_(true) {}

SecretBytes ZELPasswordEncryptor::getPassword() const {
    return exclusiveOr(masked_, pad_);
}

ZELPasswordEncryptor readStashedPassword(const std::string& path) {
    constexpr size_t kLongestLine = 4096;
    SecretBytes content(kLongestLine);
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) throw ZELException(PlatformError::StoreNotFound, "cannot open the stash file");

    struct stat status {};
    // Checks the open descriptor, so the permissions belong to the very file that is read. Mode
    // 0640 passes; 0644 leaves 4 for others and is refused, as is a failed `fstat`.
    const bool isPrivate = fstat(file, &status) == 0 && (status.st_mode & S_IRWXO) == 0;
    const ssize_t size = isPrivate ? read(file, content.data(), content.size()) : -1;
    // Closed ahead of both throws, so that neither leaks the descriptor.
    close(file);
    if (!isPrivate) throw ZELException(PlatformError::StoreUnreadable, "the stash file is open to other users");
    if (size <= 0) throw ZELException(PlatformError::StoreUnreadable, "cannot read the stash file");

    const std::string_view text = asText(ByteView(content).first(size));
    // Without a line end the whole text counts. A file that starts with a newline gives an empty
    // password, which still reports `isSet()`.
    return ZELPasswordEncryptor(asBytes(text.substr(0, text.find_first_of("\r\n"))));
}

bool checkPasswordStrength(ByteView password) {
    constexpr size_t kShortest = 14;
    bool upper = false;
    bool lower = false;
    bool other = false;
    for (size_t i = 0; i < password.size(); ++i) {
        const uint8_t c = password[i];
        // "aab" passes and "aaa" fails at its third byte. The test on `i` comes first to keep the
        // indexes in range.
        if (i >= 2 && c == password[i - 1] && c == password[i - 2]) return false;
        (c >= 'A' && c <= 'Z' ? upper : c >= 'a' && c <= 'z' ? lower : other) = true;
    }
    // Length is counted in bytes, and bytes outside ASCII letters, including those of UTF-8
    // sequences, count as `other`.
    return password.size() >= kShortest && upper && lower && other;
}

}  // namespace zel
