// Translated terms: the bundle format, the built-in table and the lookup
// through the region, the language and English.
#include "lanyx_library/text/terms.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "lanyx_library/foundations/style_chain.hpp"
#include "lanyx_library/layout/page.hpp"
#include "lanyx_library/model/table.hpp"
#include "lanyx_library/text/elem.hpp"

namespace lanyx_library::text::lang {
namespace {

// The complete set of keys a bundle may use. A new key in any bundle must be added here, or the
// bundle check below fails; the English bundle has to define all eleven.
constexpr std::string_view kKeys[] = {"figure",   "table",   "equation", "bibliography",
                                      "heading",  "outline", "raw",      "page",
                                      "footnote", "email",   "telephone"};

// Unwraps the parse result, so pass codes that are known to parse. R keeps the optional, because a
// missing region is a valid input to the lookup.
Lang L(std::string_view code) { return *parse_lang(code); }
std::optional<Region> R(std::string_view code) { return parse_region(code); }

TEST(Terms, LookupFallsBackThroughRegionLanguageAndEnglish) {
  struct Case {
    const char* lang;
    const char* region;
    const char* key;
    const char* term;
  };
  // The rows take different ways through the fallback. For fr-CA, `email` is in the regional
  // bundle, while `figure` is not and comes from fr. For gu, `page` is its own term but `figure`
  // ends at English. No bundle exists for xx, so its term is English too, and de with region AT
  // gets the plain German term because AT adds nothing.
  const Case cases[] = {
      {"fr", "CA", "email", "Courriel"},
      {"fr", "CA", "figure", "Fig."},
      {"fr", nullptr, "email", "E-mail"},
      {"pt", "PT", "heading", "Secção"},
      {"pt", "PT", "page", "página"},
      {"pt", "BR", "heading", "Seção"},
      {"zh", "TW", "outline", "目錄"},
      {"zh", nullptr, "outline", "目录"},
      {"fur", nullptr, "equation", "Equation"},
      {"gu", nullptr, "figure", "Figure"},
      {"gu", nullptr, "page", "પાનુ"},
      {"en", nullptr, "page", "page"},
      {"de", "AT", "outline", "Inhaltsverzeichnis"},
      {"xx", nullptr, "telephone", "Telephone"},
      {"ar", nullptr, "footnote", "Footnote"},
      {"ru", nullptr, "figure", "Рис."},
  };
  for (const auto& c : cases) {
    // A null region in the table means that no region is given, which skips the regional step of
    // the lookup.
    EXPECT_EQ(localized_str(L(c.lang), c.region ? R(c.region) : std::nullopt, c.key), c.term)
        << c.lang << " " << c.key;
  }
  // Both codes have a bundle that defines `page`, so this compares two translations and not a
  // shared English fallback.
  EXPECT_EQ(localized_str(L("ku"), std::nullopt, "page"),
            localized_str(L("kmr"), std::nullopt, "page"));
}

TEST(Terms, EveryBundleParsesAndKeepsToTheKnownKeys) {
  auto bundles = language_bundles();
  // The count and the two end names pin the table; adding a bundle means raising this number and
  // the one in the next test.
  ASSERT_EQ(bundles.size(), 100u);
  EXPECT_EQ(bundles.front().name, "af");
  EXPECT_EQ(bundles.back().name, "zh-TW");
  for (const auto& b : bundles) {
    // A parse failure stops the test here, since the loop below dereferences the map.
    auto map = parse_bundle_text(b.text);
    ASSERT_TRUE(map) << b.name << ": " << map.error();
    for (const auto& [key, term] : *map) {
      EXPECT_NE(std::find(std::begin(kKeys), std::end(kKeys), key), std::end(kKeys))
          << b.name << " " << key;
    }
    // Every key resolves, whatever the bundle leaves out.
    std::string_view name = b.name;
    // Splits a name such as "zh-TW" into language "zh" and region "TW". For "af" there is no dash,
    // and substr(0, npos) then returns the whole name.
    size_t dash = name.find('-');
    auto region = dash == std::string_view::npos ? std::nullopt : R(name.substr(dash + 1));
    for (std::string_view key : kKeys)
      EXPECT_FALSE(localized_str(L(name.substr(0, dash)), region, key).empty());
  }
  // This call reads one bundle without falling back: fr-CA holds a single key, not the French ones
  // as well. A region without a bundle, as with AT, gives an empty map and not an error.
  EXPECT_EQ(parse_language_bundle(L("en"), std::nullopt)->size(), 11u);
  EXPECT_EQ(parse_language_bundle(L("fr"), R("CA"))->size(), 1u);
  EXPECT_TRUE(parse_language_bundle(L("de"), R("AT"))->empty());
}

// Which keys each bundle defines; the rest come through the fallbacks.
TEST(Terms, BundlesDefineTheirOwnKeys) {
  // A row pairs a list of keys with the bundles that define exactly those keys. The trailing
  // spaces inside the split strings matter, because adjacent literals are joined without a
  // separator.
  const std::pair<std::string_view, std::string_view> groups[] = {
      {"figure table equation bibliography heading outline raw page footnote email telephone",
       "cs cy da de en es fi fr ga gl it lv nl pl pt ru sk sl sv vi zh zh-TW"},
      {"figure table equation bibliography heading outline raw page footnote", "ca eo no"},
      {"figure table equation bibliography heading outline raw page",
       "ar bg el et eu he hr id is ja la lt nb nn ro sq sr tr uk"},
      {"figure table equation bibliography heading outline page", "hu"},
      {"figure table equation bibliography heading outline raw", "tl"},
      {"figure table bibliography outline page",
       "af am as ast az be bn bo br bs bua ckb cu dsb fa fil fur gd grc ha hi hsb hy ia isv ka km kmr kn ko ku lb lo "
       "mk mr ms oc or pa pms rm se si te th tk ug ur"},
      {"figure table outline", "ml ta"},
      {"table page", "gu"},
      {"figure outline", "alt"},
      {"email", "fr-CA"},
      {"heading outline email", "pt-PT"},
  };
  // Splits on single spaces. In "ml ta" the first word ends at 2 and the next starts at 3; there
  // find returns npos, min turns it into the size 5, and `at` becomes 6, which ends the loop. Two
  // spaces in a row would add an empty word.
  auto words = [](std::string_view text) {
    std::set<std::string> out;
    for (size_t at = 0; at < text.size();) {
      size_t end = std::min(text.find(' ', at), text.size());
      out.insert(std::string(text.substr(at, end - at)));
      at = end + 1;
    }
    return out;
  };
  std::map<std::string, std::set<std::string>> want;
  for (const auto& [keys, names] : groups)
    for (const std::string& name : words(names)) want[name] = words(keys);
  // A bundle listed in two groups would overwrite its own entry and bring the count below 100, so
  // this catches duplicates as well as omissions.
  ASSERT_EQ(want.size(), 100u);
  for (const auto& b : language_bundles()) {
    auto map = parse_bundle_text(b.text);
    ASSERT_TRUE(map) << b.name;
    std::set<std::string> have;
    for (const auto& [key, term] : *map) have.insert(std::string(key));
    // The comparison runs both ways, so a key that is missing and a key that is extra both fail. A
    // bundle absent from the groups gets an empty set from operator[] and fails as soon as it
    // defines a key.
    EXPECT_EQ(have, want[std::string(b.name)]) << b.name;
  }
}

// The terms of a few bundles, key by key; "-" where the bundle has none.
TEST(Terms, TermsOfSomeBundles) {
  // Terms are matched to bundles by position, so a row needs one entry per column, in this order.
  // A new column means a new entry in all the rows.
  const std::vector<std::string_view> columns = {"de", "fr", "fr-CA", "pt", "pt-PT", "ru", "zh", "zh-TW", "ar"};
  const std::pair<std::string_view, std::vector<std::string_view>> rows[] = {
      {"figure", {"Abbildung", "Fig.", "-", "Figura", "-", "Рис.", "图", "圖", "شكل"}},
      {"table", {"Tabelle", "Tableau", "-", "Tabela", "-", "Таблица", "表", "表", "جدول"}},
      {"equation", {"Gleichung", "Équation", "-", "Equação", "-", "Уравнение", "式", "式", "معادلة"}},
      {"bibliography",
       {"Bibliografie", "Bibliographie", "-", "Bibliografia", "-", "Библиография", "参考文献", "書目", "المراجع"}},
      {"heading", {"Abschnitt", "Chapitre", "-", "Seção", "Secção", "Раздел", "小节", "小節", "الفصل"}},
      {"outline",
       {"Inhaltsverzeichnis", "Table des matières", "-", "Sumário", "Índice", "Содержание", "目录", "目錄",
        "المحتويات"}},
      {"raw", {"Listing", "Liste", "-", "Listagem", "-", "Листинг", "代码", "程式", "قائمة"}},
      {"page", {"Seite", "page", "-", "página", "-", "с.", "页", "頁", "صفحة"}},
      {"footnote", {"Fußnote", "Note", "-", "Nota de rodapé", "-", "Сноска", "脚注", "註腳", "-"}},
      {"email",
       {"E-Mail", "E-mail", "Courriel", "Correio Eletrônico", "Correio Eletrónico", "Электронная почта", "电子邮件",
        "電子郵件", "-"}},
      {"telephone", {"Telefon", "Téléphone", "-", "Telefone", "-", "Телефон", "电话", "電話", "-"}},
  };
  for (size_t c = 0; c < columns.size(); ++c) {
    std::string_view name = columns[c];
    size_t dash = name.find('-');
    auto region = dash == std::string_view::npos ? std::nullopt : R(name.substr(dash + 1));
    // Reads the bundle itself and not the fallback chain; otherwise a "-" in the fr-CA column
    // would come back as the French term.
    auto map = parse_language_bundle(L(name.substr(0, dash)), region);
    ASSERT_TRUE(map) << name;
    for (const auto& [key, terms] : rows) {
      auto it = map->find(key);
      EXPECT_EQ(it == map->end() ? std::string_view("-") : it->second, terms[c]) << name << " " << key;
    }
  }
}

TEST(Terms, BundleFormat) {
  struct Case {
    const char* text;
    const char* out;  // the map as "key=term;" in key order, or the error
  };
  // The line is split at its first "=", so a term may contain more of them. Lines starting with
  // "#" are dropped even when indented, and "\r\n" leaves no "\r" in the term. An empty term is an
  // error, whereas an empty key is accepted.
  const Case cases[] = {
      {"figure = Fig.\r\n# table =\n  # anything = goes\nequation = a = b\n",
       "equation=a = b;figure=Fig.;"},
      {"figure = Bild\ntable\n", "malformed translation file: line without \"=\""},
      {"figure =\n", "malformed translation file: empty translation value"},
      {"table = A\ntable = B\n", "malformed translation file: duplicate key"},
      {" = nameless\n", "=nameless;"},
      // Keys and terms shed Unicode white space too.
      {"\u2003figure\u00A0=\u3000Bild\u202F\n", "figure=Bild;"},
  };
  for (const auto& c : cases) {
    auto map = parse_bundle_text(c.text);
    std::string out;
    if (map) {
      // Sorted first, so the expected text does not depend on the order in which the parsed map
      // iterates; "equation" therefore comes before "figure".
      std::map<std::string_view, std::string_view> sorted(map->begin(), map->end());
      for (const auto& [k, v] : sorted) out += std::string(k) + "=" + std::string(v) + ";";
    } else {
      out = map.error();
    }
    EXPECT_EQ(out, c.out) << c.text;
  }
}

TEST(Terms, LocalNameFollowsTheTextLanguage) {
  Styles s;
  TextElem::set_property(s, TextElem::Field::lang, L("pt"));
  TextElem::set_property(s, TextElem::Field::region, R("PT"));
  constexpr LocalName kOutline{"outline"};
  // The regional term shows that both properties are read from the styles: with the language
  // alone, the Portuguese bundle would give "Sumário".
  EXPECT_EQ(kOutline.local_name_in(foundations::StyleChain(s)), "Índice");
  EXPECT_EQ(kOutline.local_name_in(foundations::StyleChain()), "Contents");
  EXPECT_EQ(kOutline.local_name(L("de"), std::nullopt), "Inhaltsverzeichnis");
}

TEST(Terms, PageNamesItselfInTheTextLanguage) {
  // The page counter's supplement ("Seite 3") comes from here.
  Styles s;
  TextElem::set_property(s, TextElem::Field::lang, L("de"));
  // The second check uses an empty chain, whose language is English; that term is lower case in
  // the bundle, unlike "Table" or "Figure".
  EXPECT_EQ(layout::PageElem::local_name_in(foundations::StyleChain(s)).view(), "Seite");
  EXPECT_EQ(layout::PageElem::local_name_in(foundations::StyleChain()).view(), "page");
}

TEST(Terms, TableNamesItselfInTheTextLanguage) {
  // The hook is a plain pointer in the element's table and can be null, so the test stops before
  // calling it if it is not set.
  auto* name = model::TableElem::VTABLE.local_name;
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name(L("de"), nullptr).view(), "Tabelle");
  EXPECT_EQ(name(L("en"), nullptr).view(), "Table");
}

}  // namespace
}  // namespace lanyx_library::text::lang
