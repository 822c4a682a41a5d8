// Link destinations: the URL cast and its limits, the default body of URL
// links, the alternative text of a destination and relative URIs between
// the documents of a bundle.
#include "lanyx_library/model/link.hpp"

#include <gtest/gtest.h>

#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/introspection/location_type.hpp"
#include "lanyx_library/text/elem.hpp"
#include "lanyx_testing/test_world.hpp"

namespace lanyx_library::model {
namespace {

using foundations::Cast;
using foundations::Value;
using lanyx_syntax::Span;
using lanyx_syntax::VirtualPath;

Value str(std::string s) { return Value::str(lanyx_utils::Str(s)); }

// The limit is inclusive, as a string of exactly kMaxUrlBytes passes. The second half tells bytes
// from characters: the clef takes four bytes in UTF-8, so 2000 of them make 8000 bytes and are
// accepted, while one more makes 8004 and is refused.
TEST(Destinations, CastUrlsByTheirLengthInBytes) {
  auto ok = Cast<Destination>::from_value(str(std::string(kMaxUrlBytes, 'a')));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->url()->view().size(), kMaxUrlBytes);
  std::string four_byte;
  for (int i = 0; i < 2000; ++i) four_byte += "𝄞";
  EXPECT_TRUE(Cast<Destination>::from_value(str(four_byte)));
  EXPECT_EQ(Cast<Destination>::from_value(str(four_byte + "𝄞")).error().message(),
            "URL is too long");
  EXPECT_EQ(Cast<Destination>::from_value(str("")).error().message(), "URL must not be empty");
  // A link target takes more types than a destination does, and the message lists them all before
  // naming the type it found.
  EXPECT_EQ(Cast<LinkTarget>::from_value(Value::integer(1)).error().message(),
            "expected string, dictionary, location, or label, found integer");
}

// The scheme is matched with its case, so "MAILTO:x" stays whole. A bare "mailto:" or "tel:"
// leaves an empty body and is not an error.
TEST(Destinations, DefaultBodiesDropContactSchemes) {
  struct Case {
    std::string_view url, body;
  };
  const Case cases[] = {{"mailto:ann@example.org", "ann@example.org"},
                        {"mailto:", ""},
                        {"MAILTO:x", "MAILTO:x"},
                        {"tel:+123", "+123"},
                        {"tel:", ""},
                        {"https://example.org", "https://example.org"}};
  for (const Case& c : cases)
    EXPECT_EQ(foundations::content::plain_text(body_from_url(c.url)), c.body) << c.url;
}

TEST(Destinations, DescribeThemselves) {
  lanyx_testing::TestWorld world;
  Engine engine = world.engine();
  foundations::StyleChain none;
  // The result is dereferenced unchecked, so this helper suits only destinations whose text can be
  // produced.
  auto alt = [&](Destination d) { return *alt_text(d, engine, none, Span::detached()); };
  EXPECT_EQ(alt(Destination{lanyx_utils::Str("tel:+49 1")}), "Telephone +49 1");
  EXPECT_EQ(alt(Destination{lanyx_utils::Str("mailto:a@b.c")}), "Email a@b.c");
  EXPECT_EQ(alt(Destination{lanyx_utils::Str("https://x.org")}), "https://x.org");
  EXPECT_EQ(alt(Destination{introspection::PagedPosition{3, {}}}), "page 3");
}

TEST(ResolvedLinks, BecomeRelativeUris) {
  auto path = [](const char* p) { return *VirtualPath::from_str(p); };
  struct Case {
    ResolvedLink link;
    std::string_view uri;
  };
  // The path is taken from the directory of the containing document, so from /a/b.html the target
  // /a/c d.html shrinks to its file name, with the space written as %20. Reaching /é/z.html takes
  // one step up, and é becomes its two UTF-8 bytes, %C3%A9. An empty anchor leaves out the "#" as
  // well.
  const Case cases[] = {
      {{ResolvedLink::SameDocument{"intro"}}, "#intro"},
      {{ResolvedLink::OtherDocument{path("/a/b.html"), path("/a/c d.html"), "x"}}, "c%20d.html#x"},
      {{ResolvedLink::OtherDocument{path("/a/b.html"), path("/a/c d.html"), ""}}, "c%20d.html"},
      {{ResolvedLink::OtherDocument{path("/a/b.html"), path("/é/z.html"), "k"}},
       "../%C3%A9/z.html#k"},
  };
  for (const Case& c : cases) EXPECT_EQ(*c.link.into_relative_uri(), c.uri);
  // The root names no file, so there is no document whose directory the link could start from.
  ResolvedLink from_root{ResolvedLink::OtherDocument{path("/"), path("/c.html"), "x"}};
  EXPECT_EQ(from_root.into_relative_uri().error(), "containing document has invalid path");
}

}  // namespace
}  // namespace lanyx_library::model
