#pragma once

#include <string>

#include "platform/base/bytes.h"

namespace zel {

/// Holds a password masked with a random pad, so that it lies nowhere in memory as it was typed.
class ZELPasswordEncryptor {
public:
    ZELPasswordEncryptor() = default;
    explicit ZELPasswordEncryptor(ByteView password);

    /// True once a password was stored, even an empty one.
    bool isSet() const { return set_; }
    SecretBytes getPassword() const;
    void clear() { *this = {}; }

private:
    SecretBytes pad_;
    SecretBytes masked_;
    bool set_ = false;
};

/// The password on the first line of a stash file. Throws if the file cannot be read, or is open to users other than
/// its owner and group.
ZELPasswordEncryptor readStashedPassword(const std::string& path);

/// True for 14 or more characters with an upper-case letter, a lower-case letter and something that is neither, in
/// which no character stands more than twice in a row.
bool checkPasswordStrength(ByteView password);

}  // namespace zel
