// Decrypts payloads block by block.
#include "tools/zqm/LockerKey.h"

#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <charconv>

#include "zqm/crypto/openssl/OpenSsl.h"

namespace zqm::tools {
namespace {

using BioPtr = OpenSslPtr<BIO, BIO_free>;

// Of zqm/resources/development-locker-key.pem. Not a secret: it protects nothing but trials.
constexpr std::string_view kDevelopmentPrivateKey = R"(-----BEGIN PRIVATE KEY-----
MIICdgIBADANBgkqhkiG9w0BAQEFAASCAmAwggJcAgEAAoGBAKFMo44/6A4DdHH6
VBrHIDLv27RDols+H+BkbHL9pSCVfjO+65lP8axWEd3z6Cq3spzh7TLeomdE2nUT
v8Mqt9szszqEKNpsPOCbwpKWMYxISq0LslN+7Eb+lhrBkUdHCTc0Z/fuk/OdlF+5
lJKeMW4WGldUb8kNCT66Zu3scZhdAgMBAAECgYEAmKh6G0VskObALKdpNjbDyLGu
VDu2y3hOnwcshOB+igoyeTL2tBEvf5WuL0yKrPNS/pvs7Lo9JlPKFghs83/YpQJW
WVfMo/c6Gm6fZIBFjLs2diqLUS3OvMtQeZKBEOFSikSYba1Tafnlo3laU+Na3BSX
mhRZCRPSIiF+d0aBUJkCQQDW90stcTxTJD7+PJQC5iXETBpQ01hE2BMulWkTObwK
4d3pxj7/xRxCjalUE0imkN5fdgAvnmWuntozx8pfMN8bAkEAwBbT4iEapvv7Iiz0
pX7nsFEUmo5vIAcZkApyhWFHUqAIZEi+shDsFfHuE/Vo2VzcBXETmLuS2IM/W1+R
JwJF5wJAASQ3Bfq/80ESBI+VyZ4nPS+aRCubIGJ1V537fNqloPkqEH+4/eqyB7hw
2b1weVHznFYoEhipOZAmYHgDHxZHWQJAGxOcrmVoMl2Wmsynd6SZ2Bq1wsuNEoCt
s8YlOnPp79WrGSe/6a3E+ZruqlWPgAQ85293CbJ3Epn9lk20UkFZxQJAC1BX8glC
OeGMj4mfIjgwx8p6LQC+FuROHeLlW6nlDE/RnrvJP+uDluXfmoUjgkVZ5O+nvhzw
jR1d9hn2dp787w==
-----END PRIVATE KEY-----)";

constexpr std::size_t kBlockSize = 128;

std::optional<Bytes> fromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  Bytes bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char* const digits = hex.data() + 2 * i;
    if (std::from_chars(digits, digits + 2, bytes[i], 16).ptr != digits + 2) return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::optional<Bytes> openLockerPayload(std::string_view hex) {
  const auto payload = fromHex(hex);
  if (!payload || payload->size() % kBlockSize != 0) return std::nullopt;
  const OpenSslScope scope;
  const BioPtr bio(BIO_new_mem_buf(kDevelopmentPrivateKey.data(),
                                   static_cast<int>(kDevelopmentPrivateKey.size())));
  const KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  const KeyContextPtr context(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (EVP_PKEY_decrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
    return std::nullopt;
  }
  Bytes opened;
  for (std::size_t start = 0; start < payload->size(); start += kBlockSize) {
    Bytes block(kBlockSize);
    std::size_t size = block.size();
    if (EVP_PKEY_decrypt(context.get(), block.data(), &size, payload->data() + start, kBlockSize) !=
        1) {
      return std::nullopt;
    }
    opened.insert(opened.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
  }
  return opened;
}

}  // namespace zqm::tools
