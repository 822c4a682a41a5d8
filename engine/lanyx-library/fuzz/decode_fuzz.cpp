// Fuzz entry for the data decoders, one format per build of this file: any
// bytes must decode or fail with a message, and what decodes must encode and
// decode again.
//
// Built with libFuzzer when CORVANE_FUZZ is on; in every build, the shared
// replay main (cmake/fuzz/) feeds it the committed corpus of its format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "lanyx_library/loading/codecs.hpp"

namespace {

using namespace lanyx_library::loading;

void check(bool ok) {
  if (!ok) std::abort();
}

template <class R>
void check_error(const R& r) {
  if (!r) check(r.error().message.starts_with("failed to "));
}

[[maybe_unused]] std::span<const uint8_t> view(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const uint8_t> bytes(data, size);
#if defined(LANYX_FUZZ_FORMAT_json)
  auto r = json_decode(bytes);
  check_error(r);
  if (r) {
    auto text = json_encode(*r, false);
    check(text.ok());
    check(json_decode(view(*text)).ok());
    check(json_encode(*r, true).ok());
  }
#elif defined(LANYX_FUZZ_FORMAT_yaml)
  auto r = yaml_decode(bytes);
  check_error(r);
  if (r) {
    auto text = yaml_encode(*r);
    check(text.ok());
    check(yaml_decode(view(*text)).ok());
  }
#elif defined(LANYX_FUZZ_FORMAT_toml)
  auto r = toml_decode(bytes);
  check_error(r);
  if (r) {
    // Arrays holding none cannot come from TOML, so writing succeeds.
    auto text = toml_encode(*r, size % 2 == 0);
    check(text.ok());
    check(toml_decode(view(*text)).ok());
  }
#elif defined(LANYX_FUZZ_FORMAT_cbor)
  auto r = cbor_decode(bytes);
  check_error(r);
  if (r) {
    auto out = cbor_encode(*r);
    check(out.ok());
    check(cbor_decode(*out).ok());
  }
#elif defined(LANYX_FUZZ_FORMAT_csv)
  CsvOptions options;
  options.delimiter = size && data[0] < 128 && data[0] != '"' ? char(data[0]) : ',';
  options.dictionary_rows = size % 2 == 1;
  check_error(csv_decode(bytes, options));
#elif defined(LANYX_FUZZ_FORMAT_xml)
  check_error(xml_decode(bytes));
#else
#error "define the format to fuzz"
#endif
  return 0;
}
