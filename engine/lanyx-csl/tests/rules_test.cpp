// The processor's rules for names, sorting, disambiguation, punctuation and
// case, and the smaller variables, each checked on a small style of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "json_data.hpp"
#include "lanyx_csl/archive.hpp"
#include "lanyx_csl/data.hpp"
#include "lanyx_csl/driver.hpp"
#include "lanyx_csl/style.hpp"
#include "lanyx_csl/yaml_bibliography.hpp"
#include "sanitized.hpp"

namespace lanyx_csl {
namespace {

using json = nlohmann::json;

// A style from its inner elements, with the attributes of the root.
std::string csl(const std::string& body, const std::string& root_attrs = "") {
  std::string cls = root_attrs.find("class=") == std::string::npos ? "class=\"in-text\" " : "";
  return "<style xmlns=\"http://purl.org/net/xbiblio/csl\" " + cls + "version=\"1.0\" " + root_attrs +
         "><info><title>T</title></info>" + body + "</style>";
}

struct Rendered {
  std::vector<std::string> cites;
  std::vector<std::string> entries;
  std::string bib_html;  // with `html`
  double line_spacing = 0, entry_spacing = 0;
};

// The text of a citation with each supplement where its placeholder is.
std::string with_supplements(const std::vector<ElemChild>& children, const std::vector<std::string>& supplements) {
  std::string out;
  for (auto& c : children) {
    if (auto* p = std::get_if<Placeholder>(&c.value)) {
      if (p->index < supplements.size()) out += supplements[p->index];
    } else if (auto* e = std::get_if<Element>(&c.value)) {
      out += with_supplements(e->children, supplements);
    } else {
      out += plain_text({c});
    }
  }
  return out;
}

// Renders the citations (each a list of item objects: "id", "locator",
// "label", "supplement" (a custom locator, shown as this text), "prefix",
// "suffix", "suppress-author", "note", "purpose" ("year", "author",
// "prose")) and the bibliography, as plain text or, with `html`, in the
// nested form.
Rendered render(const std::string& style_text, const std::string& items, const std::string& citations = "",
                bool html = false) {
  Rendered out;
  auto parsed = parse_style(style_text);
  if (auto* e = std::get_if<ParseError>(&parsed)) {
    ADD_FAILURE() << e->display();
    return out;
  }
  const Style& style = std::get<Style>(parsed);
  std::string error;
  auto entries = read_entries(testing::json_data(json::parse(items)), &error);
  if (!entries) {
    ADD_FAILURE() << error;
    return out;
  }
  Driver driver(0, html);
  size_t count = 0;
  std::vector<std::vector<std::string>> supplements;
  if (!citations.empty())
    for (auto& cit : json::parse(citations)) {
      supplements.emplace_back();
      CitationRequest r;
      r.style = &style;
      r.locales = builtin_locales();
      for (auto& it : cit) {
        supplements.back().push_back(it.value("supplement", std::string()));
        r.items.push_back(testing::cite_of(it, *entries, r));
      }
      driver.citation(std::move(r));
      count++;
    }
  else {
    CitationRequest r;
    r.style = &style;
    r.locales = builtin_locales();
    for (auto& e : *entries) {
      CitationItem ci;
      ci.entry = &e;
      ci.hidden = true;
      r.items.push_back(ci);
    }
    driver.citation(std::move(r));
  }
  RunOutput run = driver.finish({&style, std::nullopt, builtin_locales()});
  for (size_t k = 0; k < count; k++)
    out.cites.push_back(html ? run.citations[k].html : with_supplements(run.citations[k].children, supplements[k]));
  if (run.bibliography) {
    out.bib_html = run.bibliography->html;
    out.line_spacing = run.bibliography->line_spacing;
    out.entry_spacing = run.bibliography->entry_spacing;
  }
  if (run.bibliography)
    for (auto& item : run.bibliography->items) {
      std::vector<ElemChild> all;
      if (item.first_field) all.push_back(*item.first_field);
      all.insert(all.end(), item.content.begin(), item.content.end());
      out.entries.push_back(plain_text(all));
    }
  return out;
}

// The bibliography of a layout over the items, one text an entry.
std::vector<std::string> bibliography(const std::string& layout, const std::string& items,
                                      const std::string& root_attrs = "", const std::string& bib_attrs = "",
                                      const std::string& extra = "") {
  return render(csl(extra + "<citation><layout><text value=\"x\"/></layout></citation><bibliography " + bib_attrs +
                        "><layout delimiter=\", \">" + layout + "</layout></bibliography>",
                    root_attrs),
                items)
      .entries;
}

using Texts = std::vector<std::string>;

// A citation of `items` in a built-in style, and the cites it should give.
struct StyleCase {
  const char* style;
  std::string citations;
  Texts expected;
};

void expect_cites_in_styles(const std::string& items, std::initializer_list<StyleCase> cases) {
  for (const StyleCase& c : cases) {
    auto style = BuiltinStyle::by_name(c.style);
    ASSERT_TRUE(style) << c.style;
    EXPECT_EQ(render(std::string(style->text()), items, c.citations).cites, c.expected) << c.style;
  }
}

// Name-part formatting: the given part's formatting covers the dropping
// particle, the family part's the non-dropping particle; the family part's
// affixes enclose the particles before it and the suffix of an upright
// name, the given part's affixes enclose the particles demoted behind it.
TEST(Names, ParticlesTakeTheirPartsFormattingAndAffixes) {
  const std::string items = R"([
    {"id": "a", "author": [{"given": "Alexander", "dropping-particle": "von", "family": "Humboldt", "suffix": "Jr."}]},
    {"id": "b", "author": [{"given": "Vincent", "non-dropping-particle": "van", "family": "Gogh"}]}])";
  const std::string parts =
      "<name-part name=\"given\" font-style=\"italic\" prefix=\"(\" suffix=\")\"/>"
      "<name-part name=\"family\" font-weight=\"bold\" prefix=\"[\" suffix=\"]\"/>";
  auto layout = [&](const std::string& name_attrs) {
    return "<names variable=\"author\"><name " + name_attrs + ">" + parts + "</name></names>";
  };
  auto html = [&](const std::string& name_attrs, const std::string& root = "") {
    return render(csl("<citation><layout delimiter=\"; \">" + layout(name_attrs) + "</layout></citation>", root), items,
                  R"([[{"id": "a"}, {"id": "b"}]])", true)
        .cites;
  };
  EXPECT_EQ(html(""), Texts{"(<i>Alexander</i>) [<i>von</i> <b>Humboldt</b> Jr.]; (<i>Vincent</i>) [<b>van</b> "
                            "<b>Gogh</b>]"});
  EXPECT_EQ(html("name-as-sort-order=\"all\""),
            Texts{"[<b>Humboldt</b>], (<i>Alexander</i> <i>von</i>), Jr.; [<b>Gogh</b>], (<i>Vincent</i> <b>van</b>)"});
  EXPECT_EQ(html("name-as-sort-order=\"all\"", "demote-non-dropping-particle=\"never\""),
            Texts{"[<b>Humboldt</b>], (<i>Alexander</i> <i>von</i>), Jr.; [<b>van</b> <b>Gogh</b>], (<i>Vincent</i>)"});
  EXPECT_EQ(html("form=\"short\""), Texts{"[<b>Humboldt</b>]; [<b>van</b> <b>Gogh</b>]"});
  // Text case follows the formatting.
  auto cased = render(csl("<citation><layout delimiter=\"; \"><names variable=\"author\"><name>"
                          "<name-part name=\"given\" text-case=\"uppercase\"/></name></names></layout></citation>"),
                      items, R"([[{"id": "a"}, {"id": "b"}]])");
  EXPECT_EQ(cased.cites, Texts{"ALEXANDER VON Humboldt Jr.; VINCENT van Gogh"});
}

// Text a name marks to keep its case, or its decoration, keeps them under
// the name part's text case and formatting, in the name as written and as
// sorted.
TEST(Names, MarkedTextInANameKeepsItsCase) {
  const std::string items = R"([
    {"id": "a", "author": [{"given": "<span class=\"nocase\">jean</span> Paul", "family": "<span class=\"nocase\">McDonald</span>-Smith"}]},
    {"id": "b", "author": [{"given": "Anna", "family": "<span class=\"nodecor\">iPhone</span> Doe"}]}])";
  struct Case {
    std::string name, expected;
  } cases[] = {
      {"<name><name-part name=\"given\" text-case=\"uppercase\"/><name-part name=\"family\" "
       "text-case=\"uppercase\"/></name>",
       "jean PAUL McDonald-SMITH; ANNA iPhone DOE"},
      {"<name name-as-sort-order=\"all\"><name-part name=\"family\" text-case=\"lowercase\"/></name>",
       "McDonald-smith, jean Paul; iPhone doe, Anna"},
      {"<name><name-part name=\"family\" font-weight=\"bold\"/></name>",
       "jean Paul <b>McDonald-Smith</b>; Anna <b><span style=\"font-weight:normal;\">iPhone</span> Doe</b>"},
  };
  for (auto& c : cases) {
    auto out = render(
        csl("<citation><layout delimiter=\"; \"><names variable=\"author\">" + c.name + "</names></layout></citation>"),
        items, R"([[{"id": "a"}, {"id": "b"}]])", true);
    EXPECT_EQ(out.cites, Texts{c.expected}) << c.name;
  }
}

TEST(Names, ParticlesJoinedByAnApostropheOrANoBreakSpace) {
  const std::string items = R"([
    {"id": "a", "author": [{"given": "Jean", "family": "d'Alembert"}]},
    {"id": "b", "author": [{"given": "Anna", "family": "Bertram"}]},
    {"id": "c", "author": [{"given": "Carl", "non-dropping-particle": "de\u00a0", "family": "Castro"}]}])";
  auto entries = bibliography(
      "<names variable=\"author\"><name name-as-sort-order=\"all\"/></names>"
      "<names variable=\"author\" prefix=\" / \"><name form=\"short\"/></names>",
      items, "demote-non-dropping-particle=\"sort-only\"", "", "");
  // Without sorting, entries keep their order; the particle is parsed off
  // the family name and joins it without a space.
  EXPECT_EQ(entries, (Texts{"d\u2019Alembert, Jean / d\u2019Alembert", "Bertram, Anna / Bertram",
                            "de\u00a0Castro, Carl / de\u00a0Castro"}));
  auto sorted = render(csl("<citation><layout><text value=\"x\"/></layout></citation><bibliography><sort>"
                           "<key variable=\"author\"/></sort><layout><names variable=\"author\"/></layout>"
                           "</bibliography>"),
                       items)
                    .entries;
  // Sorted under the family name, the particle demoted.
  EXPECT_EQ(sorted, (Texts{"Jean d\u2019Alembert", "Anna Bertram", "Carl de\u00a0Castro"}));
}

TEST(Names, ANameWithOnlyAGivenNameShowsItInEveryForm) {
  const std::string items = R"([{"id": "a", "author": [{"given": "Plato"}, {"given": "Ann", "family": "Doe"}]}])";
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"<name and=\"text\"/>", "Plato and Ann Doe"},
      {"<name and=\"text\" form=\"short\"/>", "Plato and Doe"},
      {"<name and=\"text\" name-as-sort-order=\"all\" initialize-with=\". \"/>", "Plato and Doe, A."},
      // Not inverted, so no delimiter after it.
      {"<name and=\"text\" name-as-sort-order=\"first\" delimiter-precedes-last=\"after-inverted-name\"/>",
       "Plato and Ann Doe"},
  };
  for (auto& c : cases) {
    auto out = render(
        csl(std::string("<citation><layout><names variable=\"author\">") + c.name + "</names></layout></citation>"),
        items, R"([[{"id": "a"}]])");
    std::string name = c.name;
    EXPECT_EQ(out.cites, Texts{c.expected}) << name;
  }
}

// Initials: each given name gives one, whether the data spells the name
// out, crowds its initials ("J.P.") or hyphenates it; the hyphen stays
// only with initialize-with-hyphen.
TEST(Names, InitialsOfSpacedCrowdedAndHyphenatedGivenNames) {
  struct Case {
    const char* given;
    const char* with;
    bool hyphen;
    const char* expected;
    bool initialize = true;
  } cases[] = {
      {"John Paul", ". ", true, "J. P. Doe"},
      {"J.P.", ". ", true, "J. P. Doe"},
      {"J. P.", ".", true, "J.P. Doe"},
      {"Jean-Paul", ". ", true, "J.-P. Doe"},
      {"Jean-Paul", ". ", false, "J. P. Doe"},
      {"Jean-Paul", ".", false, "J.P. Doe"},
      {"J.-P.", ". ", true, "J.-P. Doe"},
      {"John\u00a0Paul", ". ", true, "J. P. Doe"},
      {"Jean-Paul", "", true, "J-P Doe"},
      // A particle among crowded initials stands apart from them.
      {"J.B. de C.M.", ".", true, "J.B. de C.M. Doe"},
      {"J.B. de C.M.", ". ", true, "J. B. de C. M. Doe"},
      {"Juan Bautista de Carlos Miguel", "", true, "JB de CM Doe"},
      {"J.B. de C.M.", ".", true, "J.B. de C.M. Doe", false},
      // So does a given name kept whole after them.
      {"R.R. John", ".", true, "R.R. John Doe", false},
  };
  for (auto& c : cases) {
    std::string items = json::array({{{"id", "a"}, {"author", {{{"given", c.given}, {"family", "Doe"}}}}}}).dump();
    std::string root = c.hyphen ? "" : "initialize-with-hyphen=\"false\"";
    std::string initialize = c.initialize ? "" : "\" initialize=\"false";
    auto out = render(csl(std::string("<citation><layout><names variable=\"author\"><name initialize-with=\"") +
                              c.with + initialize + "\"/></names></layout></citation>",
                          root),
                      items, R"([[{"id": "a"}]])");
    EXPECT_EQ(out.cites, Texts{c.expected}) << c.given << " with '" << c.with << "'";
  }
}

// In-field markup of a name part is formatting, and an initial keeps the
// markup of the letter it comes from.
TEST(Names, InitialsKeepTheMarkupOfTheirLetters) {
  auto out = render(csl("<citation><layout><names variable=\"author\"><name initialize-with=\". \"/></names>"
                        "</layout></citation>"),
                    R"([{"id": "a", "author": [{"given": "<i>John</i> Paul", "family": "<b>Doe</b>"}]}])",
                    R"([[{"id": "a"}]])", true);
  EXPECT_EQ(out.cites, Texts{"<i>J.</i> P. <b>Doe</b>"});
}

TEST(Names, DelimitersBeforeTheLastNameAndEtAl) {
  const std::string items = R"([
    {"id": "two", "author": [{"given": "John", "family": "Doe"}, {"given": "Tom", "family": "Williams"}]},
    {"id": "three", "author": [{"given": "John", "family": "Doe"}, {"given": "Sam", "family": "Smith"},
                               {"given": "Tom", "family": "Williams"}]},
    {"id": "org", "author": [{"literal": "Acme"}, {"given": "Tom", "family": "Williams"}]}])";
  auto cites = [&](const std::string& name) {
    return render(csl("<citation><layout delimiter=\" | \"><names variable=\"author\">" + name +
                      "</names></layout></citation>"),
                  items, R"([[{"id": "two"}, {"id": "three"}, {"id": "org"}]])")
        .cites;
  };
  EXPECT_EQ(cites("<name and=\"text\" initialize-with=\". \" name-as-sort-order=\"first\" "
                  "delimiter-precedes-last=\"after-inverted-name\"/>"),
            Texts{"Doe, J., and T. Williams | Doe, J., S. Smith and T. Williams | Acme and T. Williams"});
  EXPECT_EQ(cites("<name and=\"text\" initialize-with=\". \" delimiter-precedes-last=\"always\"/>"),
            Texts{"J. Doe, and T. Williams | J. Doe, S. Smith, and T. Williams | Acme, and T. Williams"});
  EXPECT_EQ(cites("<name et-al-min=\"2\" et-al-use-first=\"1\" initialize-with=\". \" name-as-sort-order=\"first\" "
                  "delimiter-precedes-et-al=\"after-inverted-name\"/>"),
            Texts{"Doe, J., et al. | Doe, J., et al. | Acme et al."});
  // Truncated to no names, a list shows nothing; the group around it goes.
  auto none = render(csl("<citation><layout><group delimiter=\" \"><text value=\"by\"/><names variable=\"author\">"
                         "<name et-al-min=\"2\" et-al-use-first=\"0\"/></names></group><text value=\".\"/></layout>"
                         "</citation>"),
                     items, R"([[{"id": "two"}]])");
  EXPECT_EQ(none.cites, Texts{"."});
}

// Et-al abbreviation takes a minimum and a number of names to keep, each
// from the innermost level that sets it: a minimum with no number to keep
// anywhere shows every name, where reading the absent number as 0 lost them.
TEST(Names, EtAlTakesBothNumbersEachFromWhereItIsSet) {
  const std::string items = R"([{"id": "a", "title": "Three Authors", "issued": {"date-parts": [[2010]]},
      "author": [{"family": "One"}, {"family": "Two"}, {"family": "Three"}]}])";
  struct Case {
    const char* name;
    const char* bib;
    const char* root;
    const char* expected;
  } cases[] = {
      {"et-al-min=\"3\" delimiter=\", \"", "", "", "One, Two, Three. Three Authors"},
      {"et-al-use-first=\"1\"", "", "", "One, Two, Three. Three Authors"},
      {"et-al-min=\"3\"", "et-al-use-first=\"1\"", "", "One et al. Three Authors"},
      {"et-al-min=\"3\"", "", "et-al-use-first=\"2\"", "One, Two, et al. Three Authors"},
      {"et-al-min=\"4\"", "et-al-min=\"3\" et-al-use-first=\"1\"", "", "One, Two, Three. Three Authors"},
      {"et-al-use-first=\"2\"", "et-al-min=\"3\" et-al-use-first=\"1\"", "", "One, Two, et al. Three Authors"},
      {"et-al-use-first=\"0\"", "", "et-al-min=\"3\"", ". Three Authors"},
  };
  for (auto& k : cases)
    EXPECT_EQ(bibliography(std::string("<names variable=\"author\"><name ") + k.name +
                               "/></names><text variable=\"title\" prefix=\". \"/>",
                           items, k.root, k.bib),
              Texts{k.expected})
        << k.name << " | " << k.bib << " | " << k.root;
  // The citation of the issue's style keeps its authors as well.
  auto cited = render(csl("<citation><layout><group delimiter=\" \"><names variable=\"author\"><name "
                          "et-al-min=\"3\" delimiter=\", \"/></names><date variable=\"issued\" prefix=\"(\" "
                          "suffix=\")\"><date-part name=\"year\"/></date></group></layout></citation>"),
                      items, R"([[{"id": "a"}]])");
  EXPECT_EQ(cited.cites, Texts{"One, Two, Three (2010)"});
  // A subsequent minimum alone keeps the number of names the first cites
  // keep; a subsequent number alone takes the first cites' minimum.
  auto subsequent = [&](const std::string& attrs) {
    return render(csl("<citation et-al-min=\"3\" et-al-use-first=\"1\" " + attrs +
                      "><layout><names variable=\"author\"/></layout></citation>"),
                  items, R"([[{"id": "a"}], [{"id": "a"}]])")
        .cites;
  };
  EXPECT_EQ(subsequent("et-al-subsequent-min=\"3\""), (Texts{"One et al.", "One et al."}));
  EXPECT_EQ(subsequent("et-al-subsequent-use-first=\"2\""), (Texts{"One et al.", "One, Two, et al."}));
  // A sort key's minimum alone cuts nothing: the third names decide.
  auto sorted = render(csl("<macro name=\"names\"><names variable=\"author\"/></macro><citation><layout><text "
                           "value=\"x\"/></layout></citation><bibliography><sort><key macro=\"names\" "
                           "names-min=\"2\"/></sort><layout><text variable=\"title\"/></layout></bibliography>"),
                       R"([{"id": "d", "title": "D", "author": [{"family": "One"}, {"family": "Two"}, {"family": "D"}]},
                           {"id": "c", "title": "C", "author": [{"family": "One"}, {"family": "Two"}, {"family": "C"}]}])");
  EXPECT_EQ(sorted.entries, (Texts{"C", "D"}));
}

// Chinese, Japanese and Korean names stand family name first, with no space
// between family and given name, whatever order and separator the style
// asks for, and their given names are never initialized; a name written in
// Latin letters keeps the style's rules, also beside them.
TEST(Names, ChineseJapaneseAndKoreanNamesStandFamilyFirstAndWhole) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"<name/>", "王小明 | 山田はなこ | 김민준 | スミスジョン | Xiaoming Wang"},
      {"<name name-as-sort-order=\"all\" sort-separator=\" \" initialize-with=\"\"/>",
       "王小明 | 山田はなこ | 김민준 | スミスジョン | Wang X"},
      {"<name name-as-sort-order=\"first\" initialize-with=\". \"/>", "王小明 | 山田はなこ | 김민준 | スミスジョン | Wang, X."},
      {"<name form=\"short\"/>", "王 | 山田 | 김 | スミス | Wang"},
  };
  const std::string items = R"([{"id": "a", "author": [{"family": "王", "given": "小明"}]},
      {"id": "b", "author": [{"family": "山田", "given": "はなこ"}]},
      {"id": "c", "author": [{"family": "김", "given": "민준"}]},
      {"id": "d", "author": [{"family": "スミス", "given": "ジョン"}]},
      {"id": "e", "author": [{"family": "Wang", "given": "Xiaoming"}]}])";
  for (auto& k : cases) {
    auto out = render(csl(std::string("<citation><layout delimiter=\" | \"><names variable=\"author\">") + k.name +
                          "</names></layout></citation>"),
                      items, R"([[{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d"}, {"id": "e"}]])");
    EXPECT_EQ(out.cites, Texts{k.expected}) << k.name;
  }
  // Not inverted, such a name takes no delimiter after it as an inverted
  // one would.
  auto list = render(csl("<citation><layout><names variable=\"author\"><name and=\"text\" "
                         "name-as-sort-order=\"first\" delimiter-precedes-last=\"after-inverted-name\"/></names>"
                         "</layout></citation>"),
                     R"([{"id": "a", "author": [{"family": "王", "given": "小明"}, {"family": "Doe", "given": "Jane"}]}])",
                     R"([[{"id": "a"}]])");
  EXPECT_EQ(list.cites, Texts{"王小明 and Jane Doe"});
}

// A no-break space the data writes in a name stays one space: inside a
// given name kept whole, and at the ends of a part, where the join between
// the parts stands for it; a particle moved behind the given name leaves
// the space it joined the family name with.
TEST(Names, ANoBreakSpaceInANameStaysOneSpace) {
  struct Case {
    const char* name;
    const char* json;
    const char* expected;
  } cases[] = {
      {"<name initialize-with=\". \" initialize=\"false\"/>", R"({"given": "Jean\u00a0Paul", "family": "Doe"})",
       "Jean\u00a0Paul Doe"},
      {"<name/>", R"({"given": "Jean\u00a0", "family": "Fontaine", "suffix": "\u00a0Jr."})", "Jean Fontaine Jr."},
      {"<name name-as-sort-order=\"all\"/>", R"({"given": "Jean\u00a0", "family": "\u00a0Fontaine"})",
       "Fontaine, Jean"},
      {"<name/>", R"({"given": "Jean", "dropping-particle": "de\u00a0", "family": "Fontaine"})",
       "Jean de\u00a0Fontaine"},
      {"<name name-as-sort-order=\"all\"/>",
       R"({"given": "Jean", "dropping-particle": "de\u00a0", "family": "Fontaine", "suffix": "Jr."})",
       "Fontaine, Jean de, Jr."},
      {"<name name-as-sort-order=\"all\"/>", R"({"given": "Carl", "non-dropping-particle": "de\u00a0", "family": "Castro"})",
       "Castro, Carl de"},
  };
  for (auto& k : cases) {
    auto out = render(
        csl(std::string("<citation><layout><names variable=\"author\">") + k.name + "</names></layout></citation>"),
        std::string("[{\"id\": \"a\", \"author\": [") + k.json + "]}]", R"([[{"id": "a"}]])");
    EXPECT_EQ(out.cites, Texts{k.expected}) << k.json;
  }
}

// A no-break space the style gives beside a name, as a name part's affix or
// an affix of the names or the layout, stands for the space there: the
// ordinary space beside it goes, whether the space came from the style or
// the data.
TEST(Names, ANoBreakSpaceAffixBesideANameStandsForTheSpace) {
  const std::string doe = R"({"given": "Jean", "family": "Doe"})";
  const std::string yr = "<date variable=\"issued\"><date-part name=\"year\"/></date>";
  struct Case {
    std::string layout, json, expected;
  } cases[] = {
      {"<names variable=\"author\"><name><name-part name=\"given\" suffix=\"\u00a0\"/></name></names>", doe,
       "Jean\u00a0Doe"},
      {"<names variable=\"author\"><name><name-part name=\"family\" prefix=\"\u00a0\"/></name></names>", doe,
       "Jean\u00a0Doe"},
      {"<names variable=\"author\"><name><name-part name=\"given\" suffix=\"\u00a0\"/></name></names>",
       R"({"given": "Jean\u00a0", "family": "Doe"})", "Jean\u00a0Doe"},
      {"<names variable=\"author\"><name initialize-with=\". \"><name-part name=\"given\" "
       "suffix=\"\u00a0\"/></name></names>",
       doe, "J.\u00a0Doe"},
      {"<group delimiter=\" \"><names variable=\"author\" suffix=\"\u00a0\"><name form=\"short\"/></names>" + yr +
           "</group>",
       doe, "Doe\u00a02000"},
      {"<group delimiter=\" \"><names variable=\"author\"><name form=\"short\"/></names>" + yr + "</group>",
       R"({"given": "Jean", "family": "Doe "})", "Doe 2000"},
  };
  for (auto& k : cases) {
    auto out = render(csl("<citation><layout>" + k.layout + "</layout></citation>"),
                      "[{\"id\": \"a\", \"issued\": {\"date-parts\": [[2000]]}, \"author\": [" + k.json + "]}]",
                      R"([[{"id": "a"}]])");
    EXPECT_EQ(out.cites, Texts{k.expected}) << k.layout << " " << k.json;
  }
  // The layout's own no-break space before the number, in a prose cite.
  auto aps = BuiltinStyle::by_name("american-physics-society");
  ASSERT_TRUE(aps);
  EXPECT_EQ(render(std::string(aps->text()),
                   "[{\"id\": \"a\", \"type\": \"book\", \"title\": \"T\", \"author\": [" + doe + "]}]",
                   R"([[{"id": "a", "purpose": "prose"}]])")
                .cites,
            Texts{"Doe\u00a0[1]"});
}

// An "and" term that carries its own spacing (a Hebrew "and" ends with a
// punctuation space) is placed as it stands, without the spaces the names
// are otherwise joined with.
// Entries read from a YAML bibliography, cited one citation a list of keys
// (each in a note of its own in note styles) in a built-in style, then the
// bibliography: what a document citing from a `.yaml` file shows.
Rendered render_yaml(const Style& style, const std::string& yaml, const std::vector<std::vector<std::string>>& cites) {
  Rendered out;
  auto read = yaml::read(yaml);
  if (auto* e = std::get_if<yaml::Error>(&read)) {
    ADD_FAILURE() << e->message;
    return out;
  }
  const auto& entries = std::get<std::vector<Entry>>(read);
  Driver driver(0, false);
  size_t note = 0;
  for (const auto& keys : cites) {
    CitationRequest r;
    r.style = &style;
    r.locales = builtin_locales();
    if (style.is_note_style()) r.note_number = ++note;
    for (const auto& key : keys) {
      CitationItem ci;
      for (const Entry& e : entries)
        if (e.key == key) ci.entry = &e;
      r.items.push_back(ci);
    }
    driver.citation(std::move(r));
  }
  RunOutput run = driver.finish({&style, std::nullopt, builtin_locales()});
  for (auto& c : run.citations) out.cites.push_back(plain_text(c.children));
  if (run.bibliography)
    for (auto& item : run.bibliography->items) {
      std::vector<ElemChild> all;
      if (item.first_field) all.push_back(*item.first_field);
      all.insert(all.end(), item.content.begin(), item.content.end());
      out.entries.push_back(plain_text(all));
    }
  return out;
}

Rendered render_yaml(const char* style_name, const std::string& yaml,
                     const std::vector<std::vector<std::string>>& cites) {
  auto builtin = BuiltinStyle::by_name(style_name);
  if (!builtin) {
    ADD_FAILURE() << style_name;
    return {};
  }
  return render_yaml(builtin->style(), yaml, cites);
}

// Names written as one text with a generational suffix cite by their
// family name and carry the suffix after the given name, in an author-date,
// a numeric and a note style, and sort by the family name.
TEST(Names, AGenerationalSuffixInANameGivenAsTextStaysTheSuffix) {
  const std::string yaml =
      "smith:\n  type: book\n  title: Fourth\n  author: John Smith IV\n  issued: 2001\n  publisher: P\n"
      "davis:\n  type: book\n  title: Yes I Can\n  author: Sammy Davis Jr\n  issued: 1965\n  publisher: P\n"
      "adams:\n  type: book\n  title: Letters\n  author: Adams, John\n  issued: 1800\n  publisher: P\n";
  struct Case {
    const char* style;
    Texts cites;
    const char* smith_entry;  // the start of Smith's entry
  } cases[] = {
      {"apa", {"(Smith, 2001)", "(Davis, 1965)"}, "Smith, J., IV. (2001)."},
      {"ieee", {"[1]", "[2]"}, "[1]J. Smith IV, "},
      {"chicago-notes",
       {"John Smith IV, Fourth (P, 2001).", "Sammy Davis Jr, Yes I Can (P, 1965)."},
       "Smith, John, IV. "},
  };
  for (const auto& c : cases) {
    auto out = render_yaml(c.style, yaml, {{"smith"}, {"davis"}, {"adams"}});
    ASSERT_EQ(out.cites.size(), 3u) << c.style;
    EXPECT_EQ(out.cites[0], c.cites[0]) << c.style;
    EXPECT_EQ(out.cites[1], c.cites[1]) << c.style;
    ASSERT_EQ(out.entries.size(), 3u) << c.style;
    bool numeric = std::string(c.style) == "ieee";
    // Sorted by family name, Smith last, where the style sorts at all.
    const std::string& smith = numeric ? out.entries[0] : out.entries[2];
    EXPECT_EQ(smith.substr(0, std::string(c.smith_entry).size()), c.smith_entry) << c.style << ": " << smith;
    for (const auto& e : out.entries) EXPECT_EQ(e.find("IV, J"), std::string::npos) << c.style << ": " << e;
  }
}

TEST(Names, AnAndTermWithItsOwnSpacingStandsAsWritten) {
  auto out = render(csl("<locale><terms><term name=\"and\">\u05d5\u2008</term></terms></locale><citation>"
                        "<layout delimiter=\" | \"><names variable=\"author\"><name and=\"text\"/></names></layout>"
                        "</citation>"),
                    R"([{"id": "two", "author": [{"family": "Doe"}, {"family": "Roe"}]},
                        {"id": "three", "author": [{"family": "Doe"}, {"family": "Roe"}, {"family": "Poe"}]}])",
                    R"([[{"id": "two"}, {"id": "three"}]])");
  EXPECT_EQ(out.cites, Texts{"Doe\u05d5\u2008Roe | Doe, Roe, \u05d5\u2008Poe"});
}

// The bibliography's order under a key macro, as the titles of the entries.
Texts sorted_titles(const std::string& macro, const std::string& items) {
  return render(csl("<macro name=\"key\">" + macro +
                    "</macro><citation><layout><text value=\"x\"/></layout></citation><bibliography><sort>"
                    "<key macro=\"key\"/><key variable=\"title\"/></sort><layout><text variable=\"title\"/>"
                    "</layout></bibliography>"),
                items)
      .entries;
}

TEST(Sorting, NameMacrosSortByNamesAloneOrByTheirCount) {
  const std::string items = R"([
    {"id": "a", "title": "Three", "author": [{"family": "Doe", "given": "J"}, {"family": "Roe", "given": "R"},
                                             {"family": "Poe", "given": "P"}]},
    {"id": "b", "title": "One", "author": [{"family": "Doe", "given": "J"}]},
    {"id": "c", "title": "Two", "author": [{"family": "Doe", "given": "J"}, {"family": "Zed", "given": "Z"}]}])";
  EXPECT_EQ(sorted_titles("<names variable=\"author\"><name form=\"count\"/></names>", items),
            (Texts{"One", "Two", "Three"}));
  // The et-al term is no part of the key: "Doe, J et al." sorts as "Doe, J",
  // and the titles decide.
  EXPECT_EQ(sorted_titles("<names variable=\"author\"><name et-al-min=\"2\" et-al-use-first=\"1\"/></names>", items),
            (Texts{"One", "Three", "Two"}));
  // Nor is a label: "editor Zorn" sorts as "Zorn".
  const std::string labelled = R"([
    {"id": "a", "title": "A", "editor": [{"family": "Zorn", "given": "Z"}]},
    {"id": "b", "title": "B", "translator": [{"family": "Baker", "given": "B"}]}])";
  EXPECT_EQ(sorted_titles("<names variable=\"editor translator\"><label suffix=\" \"/><name/></names>", labelled),
            (Texts{"B", "A"}));
}

// Each key is rendered afresh: the editors one key substituted for the
// authors are there again for the next key.
TEST(Sorting, KeysSubstituteEachOnTheirOwn) {
  const std::string items = R"([
    {"id": "b", "title": "One", "editor": [{"family": "Doe", "given": "J"}]},
    {"id": "a", "title": "Two", "editor": [{"family": "Doe", "given": "J"}, {"family": "Roe", "given": "R"}]}])";
  auto out = render(csl("<macro name=\"names\"><names variable=\"author\"><name/><substitute><names "
                        "variable=\"editor\"/></substitute></names></macro><macro name=\"count\"><names "
                        "variable=\"author\"><name form=\"count\"/><substitute><names variable=\"editor\"/>"
                        "</substitute></names></macro><citation><layout><text value=\"x\"/></layout></citation>"
                        "<bibliography><sort><key macro=\"names\" names-min=\"1\" names-use-first=\"1\"/>"
                        "<key macro=\"count\" sort=\"descending\"/></sort><layout><text variable=\"title\"/>"
                        "</layout></bibliography>"),
                    items);
  EXPECT_EQ(out.entries, (Texts{"Two", "One"}));
}

// Values compare word by word: a shorter first word sorts first, whatever
// follows it ("A Hansen" before "Ab Delrahman").
TEST(Sorting, WordByWord) {
  const std::string items = R"([
    {"id": "a", "title": "Ab Delrahman"}, {"id": "b", "title": "A kasernes"}, {"id": "c", "title": "A Hansen"}])";
  EXPECT_EQ(sorted_titles("<text variable=\"title\"/>", items), (Texts{"A Hansen", "A kasernes", "Ab Delrahman"}));
}

TEST(Sorting, DateMacrosSortByTheDatePartsTheyShow) {
  const std::string items = R"([
    {"id": "a", "title": "Beta", "issued": {"date-parts": [[2000, 3]]}},
    {"id": "b", "title": "Alpha", "issued": {"date-parts": [[2000, 5]]}},
    {"id": "c", "title": "Gamma", "issued": {"date-parts": [[-50, 1]]}},
    {"id": "d", "title": "Delta", "issued": {"date-parts": [[-100, 1]]}},
    {"id": "e", "title": "Epsilon", "issued": {"date-parts": [[50, 2]]}}])";
  const Texts by_year = {"Delta", "Gamma", "Epsilon", "Alpha", "Beta"};
  EXPECT_EQ(sorted_titles("<date variable=\"issued\"><date-part name=\"year\"/></date>", items), by_year);
  EXPECT_EQ(sorted_titles("<date variable=\"issued\" form=\"text\" date-parts=\"year\"/>", items), by_year);
  EXPECT_EQ(sorted_titles("<choose><if variable=\"issued\"><date variable=\"issued\" form=\"numeric\" "
                          "date-parts=\"year\"/></if><else><text value=\"none\"/></else></choose>",
                          items),
            by_year);
  // With the month shown, the month sorts too.
  EXPECT_EQ(sorted_titles("<date variable=\"issued\" form=\"numeric\" date-parts=\"year-month\"/>", items),
            (Texts{"Delta", "Gamma", "Epsilon", "Beta", "Alpha"}));
}

// Cites sorted by a macro of names, then grouped: the editor standing in
// for absent authors groups with the author of the same name, names cut to
// "et al." group with the same shortened names whoever follows, and a title
// in italics standing in for the names groups with no author.
TEST(Sorting, CitesSortedByANamesMacroGroupByTheNamesTheyShow) {
  const std::string items = R"([
    {"id": "ed99", "title": "E", "editor": [{"family": "Doe"}], "issued": {"date-parts": [[1999]]}},
    {"id": "d01", "title": "D", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2001]]}},
    {"id": "x00", "title": "X", "author": [{"family": "Doe"}, {"family": "Roe"}, {"family": "Poe"}], "issued": {"date-parts": [[2000]]}},
    {"id": "y03", "title": "Y", "author": [{"family": "Doe"}, {"family": "Zoe"}, {"family": "Koe"}], "issued": {"date-parts": [[2003]]}},
    {"id": "r02", "title": "R", "author": [{"family": "Doe"}, {"family": "Roe"}], "issued": {"date-parts": [[2002]]}},
    {"id": "a05", "title": "A", "author": [{"family": "Aalto"}], "issued": {"date-parts": [[2005]]}},
    {"id": "t98", "title": "Doe", "issued": {"date-parts": [[1998]]}}])";
  auto out =
      render(csl("<macro name=\"author\"><names variable=\"author\"><name form=\"short\" and=\"text\"/><substitute>"
                 "<names variable=\"editor\"/><text variable=\"title\" font-style=\"italic\"/></substitute>"
                 "</names></macro><citation collapse=\"year\" et-al-min=\"3\" et-al-use-first=\"1\"><sort><key "
                 "macro=\"author\"/><key variable=\"issued\"/></sort><layout prefix=\"(\" suffix=\")\" "
                 "delimiter=\"; \"><group delimiter=\" \"><text macro=\"author\"/><date variable=\"issued\">"
                 "<date-part name=\"year\"/></date></group></layout></citation>"),
             items,
             R"([[{"id": "d01"}, {"id": "y03"}, {"id": "ed99"}, {"id": "r02"}, {"id": "x00"}, {"id": "a05"}],
                        [{"id": "t98"}, {"id": "d01"}]])");
  EXPECT_EQ(out.cites,
            (Texts{"(Aalto 2005; Doe 1999, 2001; Doe et al. 2000, 2003; Doe and Roe 2002)", "(Doe 1998; Doe 2001)"}));
}

// Text case on a title that may hold in-field markup, as HTML.
std::string cased(const std::string& text_case, const std::string& title) {
  std::string items = json::array({{{"id", "a"}, {"title", title}}}).dump();
  auto out =
      render(csl("<citation><layout><text variable=\"title\" text-case=\"" + text_case + "\"/></layout></citation>"),
             items, R"([[{"id": "a"}]])", true);
  return out.cites.empty() ? "" : out.cites[0];
}

TEST(TextCase, CapitalizeOnlyWordsInLowerCase) {
  struct Case {
    const char* text_case;
    const char* title;
    const char* expected;
  } cases[] = {
      {"capitalize-first", "the book", "The book"},
      {"capitalize-first", "iPhone apps", "iPhone apps"},
      {"capitalize-first", "<i>the</i> book", "<i>The</i> book"},
      {"capitalize-all", "the iPhone and you", "The iPhone And You"},
      {"sentence", "THE BOOK OF LIFE", "The book of life"},
      {"sentence", "iPhone apps", "iPhone apps"},
      {"sentence", "the iPhone", "The iPhone"},
  };
  for (auto& c : cases) EXPECT_EQ(cased(c.text_case, c.title), c.expected) << c.text_case << ": " << c.title;
}

TEST(TextCase, TitleCaseWordsAcrossMarkupStopWordsAndParticles) {
  struct Case {
    const char* title;
    const char* expected;
  } cases[] = {
      // A word is a word across in-field markup.
      {"<i>bio</i>logy of the cell", "<i>Bio</i>logy of the Cell"},
      {"the <i>origin</i> of species", "The <i>Origin</i> of Species"},
      // Stop words are lower case inside the title, capitalised first and
      // last and after a colon.
      {"the lord Of the rings", "The Lord of the Rings"},
      {"a life: of the people of", "A Life: Of the People Of"},
      {"two-thirds of a cake", "Two-Thirds of a Cake"},
      // A particle between two names stays.
      {"the life of John van Doe", "The Life of John van Doe"},
  };
  for (auto& c : cases) EXPECT_EQ(cased("title", c.title), c.expected) << c.title;
}

// A case or strip-periods set on a text covers the affixes of the pieces
// inside it, which are words of the text like any other ("see" first, a
// colon before a stop word); its own affixes stay outside it.
TEST(TextCase, TheAffixesInsideATextArePartOfIt) {
  struct Case {
    const char* macro;
    const char* text;  // the text element's attributes
    const char* expected;
  } cases[] = {
      {"<text variable=\"title\" prefix=\"see \"/>", "text-case=\"capitalize-first\"", "See the book"},
      {"<text variable=\"title\" prefix=\"see \"/>", "text-case=\"sentence\"", "See the book"},
      {"<text variable=\"title\"/><text variable=\"container-title\" prefix=\": \"/>", "text-case=\"title\"",
       "The Book: The End"},
      {"<text variable=\"title\" font-style=\"italic\"/><text variable=\"container-title\" prefix=\" in \"/>",
       "text-case=\"title\"", "<i>The Book</i> in the End"},
      {"<text variable=\"title\"/>", "prefix=\"see \" text-case=\"capitalize-first\"", "see The book"},
      {"<text variable=\"title\" prefix=\"v. \"/>", "suffix=\".\" strip-periods=\"true\"", "v the book."},
  };
  for (auto& c : cases) {
    auto out =
        render(csl(std::string("<macro name=\"m\">") + c.macro + "</macro><citation><layout><text macro=\"m\" " +
                   c.text + "/></layout></citation>"),
               R"([{"id": "a", "title": "the book", "container-title": "the end"}])", R"([[{"id": "a"}]])", true);
    EXPECT_EQ(out.cites, Texts{c.expected}) << c.macro << " " << c.text;
  }
}

// A term that opens a note citation is capitalised also after an opening
// quote the caller wrote, but not after a word of the caller's prefix.
TEST(TextCase, ATermOpeningANoteAfterOpeningMarksOnly) {
  auto out = render(csl("<citation><layout><choose><if position=\"ibid\"><text term=\"ibid\"/></if><else>"
                        "<text variable=\"title\"/></else></choose></layout></citation>",
                        "class=\"note\""),
                    R"([{"id": "a", "title": "the book"}])",
                    R"([[{"id": "a", "note": 1}], [{"id": "a", "prefix": "\"", "note": 2}],
                        [{"id": "a", "prefix": "(", "note": 3}], [{"id": "a", "prefix": "See ", "note": 4}]])");
  EXPECT_EQ(out.cites, (Texts{"the book", "\"Ibid.", "(Ibid.", "See ibid."}));
}

// Text the data marks to keep its case, or to keep its decoration, keeps
// its letters under every text case of the style, nested in other markup
// or not.
TEST(TextCase, TextTheDataKeepsIsLeftAlone) {
  struct Case {
    const char* text_case;
    const char* title;
    const char* expected;
  } cases[] = {
      {"capitalize-all", "Lessard <span class=\"nocase\">v.</span> Schmidt", "Lessard v. Schmidt"},
      {"capitalize-all", "Lessard <span class=\"nodecor\">v.</span> Schmidt", "Lessard v. Schmidt"},
      {"capitalize-all", "Lessard <i><span class=\"nodecor\">v.</span></i> Schmidt",
       "Lessard <i><span style=\"font-style:normal;\">v.</span></i> Schmidt"},
      {"uppercase", "Lessard <span class=\"nodecor\">v.</span> Schmidt", "LESSARD v. SCHMIDT"},
      {"lowercase", "<span class=\"nodecor\">NASA</span> Reports", "NASA reports"},
      {"capitalize-first", "<span class=\"nodecor\">iPhone</span> apps", "iPhone apps"},
      // Plain text still takes the case.
      {"capitalize-all", "Lessard v. Schmidt", "Lessard V. Schmidt"},
  };
  for (auto& c : cases) EXPECT_EQ(cased(c.text_case, c.title), c.expected) << c.text_case << ": " << c.title;
}

// A term the style capitalises where it opens a cite ("Ibid.") is no
// opening after a prefix that runs on into it: "see ibid."; after a prefix
// that ends a sentence, or holds opening marks only, it stays capitalised.
// The same in every class of style.
TEST(TextCase, ACapitalisedTermAfterAPrefixThatRunsOn) {
  const std::string items = R"([{"id": "a", "title": "the book"}])";
  const std::string cites = R"([[{"id": "a", "note": 1}], [{"id": "a", "prefix": "see ", "note": 2}],
      [{"id": "a", "prefix": "Prefix. ", "note": 3}], [{"id": "a", "prefix": "<i>see</i> ", "note": 4}],
      [{"id": "a", "prefix": "(", "note": 5}], [{"id": "a", "note": 6}], [{"id": "a", "prefix": "see", "note": 7}],
      [{"id": "a", "prefix": "Prefix.", "note": 8}]])";
  // The term itself, or a macro that opens with it.
  const std::string ibid[] = {"<text term=\"ibid\" text-case=\"capitalize-first\"/>",
                              "<text macro=\"ibid\" text-case=\"capitalize-first\"/>"};
  for (const char* cls : {"class=\"note\"", "class=\"in-text\""})
    for (auto& term : ibid) {
      auto out = render(
          csl("<macro name=\"ibid\"><text term=\"ibid\"/></macro><citation><layout><choose><if position=\"ibid\">" +
                  term + "</if><else><text variable=\"title\"/></else></choose></layout></citation>",
              cls),
          items, cites);
      EXPECT_EQ(out.cites, (Texts{"the book", "see ibid.", "Prefix. Ibid.", "see ibid.", "(Ibid.", "Ibid.", "see ibid.",
                                  "Prefix. Ibid."}))
          << cls << " " << term;
    }
}

// A cite's prefix written without the space before the cite stands a word's
// space apart from it; one that ends in an opening mark, a dash, a slash or
// an apostrophe runs on as written, and a space the caller wrote stays one.
TEST(Citations, APrefixWithoutItsSpaceStandsApartFromTheCite) {
  const std::string items = R"([{"id": "a", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2000]]}},
                                 {"id": "b", "title": "Untitled Work"}])";
  const std::string style =
      csl("<citation><layout prefix=\"(\" suffix=\")\" delimiter=\"; \"><group delimiter=\" \"><names "
          "variable=\"author\"><substitute><text variable=\"title\" quotes=\"true\"/></substitute></names><date "
          "variable=\"issued\"><date-part name=\"year\"/></date></group></layout></citation>");
  struct Case {
    std::string prefix, expected;
  } cases[] = {
      {"see", "(see Doe 2000)"},
      {"cf.", "(cf. Doe 2000)"},
      {"e.g.,", "(e.g., Doe 2000)"},
      {"see ", "(see Doe 2000)"},
      {"<i>see</i>", "(see Doe 2000)"},
      {"\u201cso\u201d", "(\u201cso\u201d Doe 2000)"},
      {"\u00fcber", "(\u00fcber Doe 2000)"},
      {"[", "([Doe 2000)"},
      {"pre-", "(pre-Doe 2000)"},
      {"d\u2019", "(d\u2019Doe 2000)"},
      {"see\u00a0", "(see\u00a0Doe 2000)"},
      {"\u2014", "(\u2014Doe 2000)"},
  };
  for (auto& c : cases) {
    json cite = json::array({json::array({{{"id", "a"}, {"prefix", json::parse("\"" + c.prefix + "\"")}}})});
    EXPECT_EQ(render(style, items, cite.dump()).cites, Texts{c.expected}) << c.prefix;
  }
  // A cite that opens with a quote of its own, or after the delimiter of
  // another cite.
  EXPECT_EQ(render(style, items, R"([[{"id": "a"}, {"id": "b", "prefix": "also"}]])").cites,
            Texts{"(Doe 2000; also \u201cUntitled Work\u201d)"});
}

// French orthography comes from the locale's terms: a no-break space before
// ":" and ";" (and "!" and "?") in the data's text, and inside guillemets;
// the style's own punctuation stays as written, and so does a colon inside
// a word or a number.
TEST(Punctuation, TheLocalesSpacesInTheDatasText) {
  const std::string items = R"([{"id": "a", "title": "Titre: sous-titre! Vraiment ? http://x.org 10:30",
                                 "container-title": "« Revue»"}])";
  const std::string layout =
      "<citation><layout><text variable=\"title\"/><text value=\"; \"/><text variable=\"container-title\"/>"
      "</layout></citation>";
  auto fr = render(csl(layout, "default-locale=\"fr-FR\""), items, R"([[{"id": "a"}]])");
  EXPECT_EQ(fr.cites, Texts{"Titre\u00a0: sous-titre\u00a0! Vraiment\u00a0? http://x.org 10:30; "
                            "«\u00a0Revue\u00a0»"});
  auto en = render(csl(layout), items, R"([[{"id": "a"}]])");
  EXPECT_EQ(en.cites, Texts{"Titre: sous-titre! Vraiment ? http://x.org 10:30; « Revue»"});
}

// Typographic single quotes in the data are a quotation: drawn with the
// outer quotes at the top level and the inner ones inside quotes; the
// caller's own affixes keep theirs.
TEST(Punctuation, QuotesInTheDataAlternateWithTheirDepth) {
  const std::string items = R"([{"id": "a", "title": "The \u2018rock\u2019n\u2019roll\u2019 years"}])";
  auto out = render(csl("<macro name=\"t\"><text variable=\"title\" quotes=\"true\"/></macro><citation><layout "
                        "delimiter=\" | \"><text variable=\"title\"/><text variable=\"title\" quotes=\"true\"/>"
                        "<text macro=\"t\" quotes=\"true\"/></layout></citation>"),
                    items, R"([[{"id": "a", "prefix": "\u2018as\u2019 "}]])");
  EXPECT_EQ(out.cites, Texts{"\u2018as\u2019 The \u201crock\u2019n\u2019roll\u201d years\u201cThe "
                             "\u2018rock\u2019n\u2019roll\u2019 years\u201d\u201c\u2018The "
                             "\u201crock\u2019n\u2019roll\u201d years\u2019\u201d"});
}

// Straight quotes in the data, single or double, are quotations that nest
// in each other and alternate with their depth, also inside the style's
// own quotes; a single quote inside or after a word is an apostrophe. The
// period after them moves inside every closing quote (en-US).
TEST(Punctuation, StraightQuotesInTheDataNestInEachOther) {
  struct Case {
    const char* title;
    const char* plain;   // the title on its own
    const char* quoted;  // inside quotes="true"
  } cases[] = {
      {"'\"X\"'", "\u201c\u2018X.\u2019\u201d", "\u201c\u2018\u201cX.\u201d\u2019\u201d"},
      {"'a \"b\" c'", "\u201ca \u2018b\u2019 c.\u201d", "\u201c\u2018a \u201cb\u201d c.\u2019\u201d"},
      {"\"a 'b' c\"", "\u201ca \u2018b\u2019 c.\u201d", "\u201c\u2018a \u201cb\u201d c.\u2019\u201d"},
      {"\"a \"b\" c\"", "\u201ca \u2018b\u2019 c.\u201d", "\u201c\u2018a \u201cb\u201d c.\u2019\u201d"},
      {"'rock'n'roll' and the students' union", "\u201crock\u2019n\u2019roll\u201d and the students\u2019 union.",
       "\u201c\u2018rock\u2019n\u2019roll\u2019 and the students\u2019 union.\u201d"},
      {"say \"(x)\" now", "say \u201c(x)\u201d now.", "\u201csay \u2018(x)\u2019 now.\u201d"},
  };
  for (auto& c : cases) {
    std::string items = json::array({{{"id", "a"}, {"title", c.title}}}).dump();
    auto out = render(csl("<citation><layout suffix=\".\" delimiter=\" | \"><text variable=\"title\"/>"
                          "</layout></citation>"),
                      items, R"([[{"id": "a"}]])");
    EXPECT_EQ(out.cites, Texts{c.plain}) << c.title;
    out = render(csl("<citation><layout suffix=\".\"><text variable=\"title\" quotes=\"true\"/></layout>"
                     "</citation>"),
                 items, R"([[{"id": "a"}]])");
    EXPECT_EQ(out.cites, Texts{c.quoted}) << c.title;
  }
}

// A field's markup as a tree: each part as its kind around braces, each
// text in brackets.
std::string markup_tree(const std::vector<RichText::Node>& nodes) {
  static const char* kKinds[] = {"", "i", "b", "sc", "sup", "sub", "nocase", "nodecor", "q", "math"};
  std::string out;
  for (const auto& n : nodes)
    if (n.kind == RichText::Text)
      out += "[" + n.text + "]";
    else if (n.kind == RichText::Math)
      out += "math{" + n.text + "}";
    else
      out += std::string(kKinds[n.kind]) + "{" + markup_tree(n.children) + "}";
  return out;
}

// An opening tag without its closer at the same level is text, and what
// follows it reads as though the tag were not there: markup that closes
// after it is still markup, a closer of another part inside it is text.
TEST(Markup, AnUnclosedTagIsText) {
  struct Case {
    const char* markup;
    const char* tree;
  } cases[] = {
      {"<i>a", "[<i>a]"},
      {"<sc>x</i>", "[<sc>x</i>]"},
      {"<b>a<i>b</b>", "b{[a<i>b]}"},
      {"<i>a<i>b</i>", "[<i>a]i{[b]}"},
      {"<sup>1<sub>2</sub>", "[<sup>1]sub{[2]}"},
      {"<i><b><sc>x</sc>", "[<i><b>]sc{[x]}"},
      {"<span class=\"nocase\">NASA <i>x</i>", "[<span class=\"nocase\">NASA ]i{[x]}"},
      {"<span class=\"nocase\">a<b>b</span>", "nocase{[a<b>b]}"},
      // Parts that cross: the later one closes, the earlier one is text.
      {"<i>a<b>b</i>c</b>", "[<i>a]b{[b</i>c]}"},
      // Tags and quotes: a quote that does not close around a part is text,
      // and a quote that does close inside a tag that does not is a quote.
      {"\"a <i>b\" c</i>", "[\"a ]i{[b\" c]}"},
      {"<i>\"a\" b", "[<i>]q{[a]}[ b]"},
      {"<i>say \"x</i>", "i{[say \"x]}"},
  };
  for (const auto& c : cases) EXPECT_EQ(markup_tree(RichText::parse(c.markup).nodes), c.tree) << c.markup;
}

// Openers that never close and nesting far deeper than any field's cost one
// pass: a reader that read on to the end for each opener and tried again
// from the next would take longer than this test runs for at a few dozen.
// The tree keeps 32 levels; the parts below stand as their markup.
TEST(Markup, HostileMarkupReadsInOnePass) {
  auto start = std::chrono::steady_clock::now();
  for (std::string open : {"<i>", "<b>", "<sc>", "<sup>", "<sub>", "<span class=\"nocase\">", "\"", "'",
                           "\xe2\x80\x9c", "\xe2\x80\x98"}) {
    std::string text, shown;
    for (int k = 0; k < 100000; k++) {
      text += open + "w ";
      shown += (open == "'" ? "\xe2\x80\x99" : open) + "w ";
    }
    text += "<i>y</i>";
    auto nodes = RichText::parse(text, true, true).nodes;
    ASSERT_EQ(nodes.size(), 2u) << open;
    EXPECT_EQ(nodes[0].text, shown) << open;
    EXPECT_EQ(markup_tree({nodes[1]}), "i{[y]}") << open;
  }
  const char* kinds[][2] = {{"<i>", "</i>"}, {"<b>", "</b>"}, {"<sup>", "</sup>"}, {"<span class=\"nocase\">", "</span>"}};
  std::string mixed;
  for (int k = 0; k < 100000; k++) mixed += std::string(kinds[k % 4][0]) + "w";
  EXPECT_EQ(RichText::parse(mixed).to_plain(), mixed);
  for (int depth : {200, 100000}) {
    std::string nested;
    for (int k = 0; k < depth; k++) nested += kinds[k % 4][0];
    nested += "x";
    for (int k = depth; k-- > 0;) nested += kinds[k % 4][1];
    RichText r = RichText::parse(nested);
    int levels = 0;
    for (const std::vector<RichText::Node>* at = &r.nodes; !at->empty() && at->front().kind != RichText::Text;
         at = &at->front().children)
      levels++;
    EXPECT_EQ(levels, 32) << depth;
    EXPECT_NE(r.to_plain().find("x"), std::string::npos) << depth;
  }
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            60.0 * lanyx_test::kSanitizedSlower);
}

// The other readers of a field stay linear at hostile sizes: a French
// title of a million colons takes its spaces, a name of a million
// apostrophes its typographic ones and its sort key, a page of a million escaped hyphens its
// hyphens, and a text whose words the style's case shortens its new
// letters, each in one pass. A reader that edited the text in place at each
// mark would take many times longer than this test allows.
TEST(Markup, HostileFieldsReadInOnePass) {
  auto start = std::chrono::steady_clock::now();
  std::string title, spaced, family, curly, page, hyphens;
  for (int k = 0; k < 1000000; k++) {
    title += "a: ";
    spaced += "a\u00a0: ";
    family += "O'";
    curly += "O\u2019";
    page += "1\\-";
    hyphens += "1-";
  }
  json items = json::array(
      {{{"id", "a"}, {"title", title + "b"}, {"author", json::array({{{"family", family}}})}, {"page", page + "2"}}});
  auto fr = render(csl("<citation><layout><text variable=\"title\"/></layout></citation>", "default-locale=\"fr-FR\""),
                   items.dump(), R"([[{"id": "a"}]])");
  ASSERT_EQ(fr.cites.size(), 1u);
  EXPECT_TRUE(fr.cites[0] == spaced + "b") << fr.cites[0].substr(0, 40);
  auto out = render(csl("<citation><layout delimiter=\"|\"><names variable=\"author\"/><text variable=\"page\" "
                        "prefix=\"|\"/></layout></citation>",
                        "page-range-format=\"expanded\""),
                    items.dump(), R"([[{"id": "a"}]])");
  ASSERT_EQ(out.cites.size(), 1u);
  EXPECT_TRUE(out.cites[0] == curly + "|" + hyphens + "2") << out.cites[0].substr(0, 40);
  // Such a name sorts in one pass too.
  json two = json::array({{{"id", "a"}, {"title", "A"}, {"author", json::array({{{"family", family + "b"}}})}},
                          {{"id", "b"}, {"title", "B"}, {"author", json::array({{{"family", family + "a"}}})}}});
  auto sorted = render(csl("<citation><sort><key variable=\"author\"/></sort><layout delimiter=\"|\"><text "
                           "variable=\"title\"/></layout></citation>"),
                       two.dump(), R"([[{"id": "a"}, {"id": "b"}]])");
  EXPECT_EQ(sorted.cites, Texts{"B|A"});
  // A case that changes the length of each word is written once per text
  // too: the Kelvin sign "\u212a" of a text in capitals lower-cases to "k"
  // (two million words: the cost of an edit in place per word grows with
  // their square, the cost of one pass only with their count).
  std::string kelvins, lowered = "K ";
  for (int k = 0; k < 2000000; k++) kelvins += "\u212a ";
  for (int k = 1; k < 2000000; k++) lowered += "k ";
  EXPECT_TRUE(cased("sentence", kelvins + "X") == lowered + "x");
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            60.0 * lanyx_test::kSanitizedSlower);
}

// Where a locale puts punctuation inside quotes, the period that follows a
// quoted title once the pieces have met moves inside: a locator's prefix
// ". " that takes the place of the delimiter, or the prefix of the next
// cite. A title that ends with "?" or "!" keeps that mark and takes no
// period. A locale that keeps punctuation outside leaves it there.
TEST(Punctuation, ThePeriodBeforeALocatorMovesIntoTheQuotes) {
  struct Case {
    const char* layout;
    const char* title;
    const char* inside;   // en-US
    const char* outside;  // punctuation-in-quote="false", where it matters
  } cases[] = {
      {"<group delimiter=\", \"><text variable=\"title\" quotes=\"true\"/><text variable=\"locator\" "
       "prefix=\". \"/></group>",
       "Title", "\u201cTitle.\u201d 5", "\u201cTitle\u201d. 5"},
      {"<group delimiter=\"; \"><text variable=\"title\" quotes=\"true\"/><group prefix=\". \"><label "
       "variable=\"locator\" form=\"short\" suffix=\" \"/><text variable=\"locator\"/></group></group>",
       "Title", "\u201cTitle.\u201d p. 5", "\u201cTitle\u201d. p. 5"},
      {"<group delimiter=\", \"><text variable=\"title\" quotes=\"true\"/><text variable=\"locator\" "
       "prefix=\". \"/></group>",
       "Why?", "\u201cWhy?\u201d 5", nullptr},
      {"<group delimiter=\"; \"><text variable=\"title\" quotes=\"true\"/><group prefix=\". \"><label "
       "variable=\"locator\" form=\"short\" suffix=\" \"/><text variable=\"locator\"/></group></group>",
       "Wow!", "\u201cWow!\u201d p. 5", nullptr},
      // The comma of a delimiter still moves in, after a "?" too.
      {"<group delimiter=\", \"><text variable=\"title\" quotes=\"true\"/><text variable=\"locator\"/></group>", "Why?",
       "\u201cWhy?,\u201d 5", "\u201cWhy?\u201d, 5"},
  };
  for (auto& c : cases)
    for (bool in : {true, false}) {
      if (!in && !c.outside) continue;
      std::string locale = in ? "" : "<locale><style-options punctuation-in-quote=\"false\"/></locale>";
      auto out = render(csl(locale + "<citation><layout>" + c.layout + "</layout></citation>"),
                        json::array({{{"id", "a"}, {"title", c.title}}}).dump(), R"([[{"id": "a", "locator": "5"}]])");
      EXPECT_EQ(out.cites, Texts{in ? c.inside : c.outside}) << c.layout << " " << c.title << " " << in;
    }
  // The next cite's prefix, after the layout's delimiter.
  auto two =
      render(csl("<citation><layout delimiter=\"; \"><text variable=\"title\" quotes=\"true\"/></layout>"
                 "</citation>"),
             R"([{"id": "a", "title": "Title"}, {"id": "b", "title": "Why?"}])",
             R"([[{"id": "a"}, {"id": "b", "prefix": ". He said "}], [{"id": "b"}, {"id": "a", "prefix": ". So "}]])");
  EXPECT_EQ(two.cites, (Texts{"\u201cTitle.\u201d He said \u201cWhy?\u201d", "\u201cWhy?\u201d So \u201cTitle\u201d"}));
}

// Where the style's affixes and delimiters meet, a mark they double or that
// clashes with the one before reads once, spaced or not; the marks of the
// data itself (an abbreviation's stop, an ellipsis, a doubled stop) and the
// pairs the suite keeps (a comma before a following prefix's stop, a doubled
// comma) stay.
TEST(Punctuation, MarksWhereAffixesMeetReadOnce) {
  struct Case {
    std::string layout, title, expected;
  };
  const std::string title_volume = R"(<text variable="title" suffix=". "/><text variable="volume" prefix=". "/>)";
  const Case cases[] = {
      {title_volume, "Art", "Art. 3"},
      {title_volume, "Why?", "Why? 3"},
      {title_volume, "Cats, etc.", "Cats, etc. 3"},
      {title_volume, "Cats, etc..", "Cats, etc.. 3"},
      {title_volume, "And so on...", "And so on... 3"},
      {R"(<text variable="title" suffix=": "/><text variable="volume" prefix=": "/>)", "Reading", "Reading: 3"},
      {R"(<text variable="title" suffix=": "/><text variable="volume" prefix=". "/>)", "Reading", "Reading: 3"},
      {R"(<group suffix="."><text variable="title" suffix=","/><text variable="page"/></group>)", "Press", "Press."},
      {R"(<group suffix="."><text variable="title" suffix=", "/><text variable="page"/></group>)", "Press", "Press."},
      {R"(<group suffix="."><text variable="title" suffix=";"/><text variable="page"/></group>)", "Press", "Press."},
      {R"(<group suffix="."><text variable="title" suffix=","/><text variable="volume"/></group>)", "Press",
       "Press,3."},
      {R"(<text variable="title" suffix=","/><text variable="volume" prefix=". "/>)", "comma", "comma,. 3"},
      {R"(<group delimiter=", "><text variable="title"/><text variable="volume" prefix=", "/></group>)", "a",
       "a, , 3"},
  };
  for (auto& c : cases) {
    json item = {{"id", "a"}, {"type", "book"}, {"title", c.title}, {"volume", "3"}};
    EXPECT_EQ(bibliography(c.layout, json::array({item}).dump()), Texts{c.expected}) << c.layout << " " << c.title;
  }
}

// A cite the style renders as nothing for its entry (no author, no date),
// or as its supplement alone, shows the entry's title in the cite's
// brackets, and the run names it; a style that substitutes the title itself
// needs no stand-in.
TEST(Citations, ACiteThatRendersNothingShowsItsTitle) {
  std::string error;
  auto entries =
      read_entries(testing::json_data(json::parse(R"([{"id": "ndt", "type": "book", "title": "Anonymous Chronicle"},
                                          {"id": "k", "type": "book", "title": "T", "author": [{"family": "Knuth"}],
                                           "issued": {"date-parts": [[1968]]}}])")),
                   &error);
  ASSERT_TRUE(entries) << error;
  struct Case {
    const char* style;
    std::string alone, with_supplement;
    bool stand_in;
  };
  const Case cases[] = {
      {"american-meteorological-society", "(Anonymous Chronicle)", "(Anonymous Chronicle, 4)", true},
      {"springer-basic-author-date", "(Anonymous Chronicle)", "(Anonymous Chronicle, 4)", true},
      {"deutsche-sprache", "(Anonymous Chronicle)", "(Anonymous Chronicle, 4)", true},
      {"apa", "(Anonymous Chronicle, n.d.)", "(Anonymous Chronicle, n.d., 4)", false},
  };
  for (auto& c : cases) {
    auto style = BuiltinStyle::by_name(c.style);
    ASSERT_TRUE(style) << c.style;
    Driver d(0, true);
    CitationItem ndt, k;
    ndt.entry = &(*entries)[0];
    k.entry = &(*entries)[1];
    CitationItem supplemented = ndt;
    Locator l;
    l.type = "custom";
    l.identity = 1;
    supplemented.locator = l;
    d.citation({{ndt}, &style->style(), std::nullopt, builtin_locales(), std::nullopt});
    d.citation({{supplemented}, &style->style(), std::nullopt, builtin_locales(), std::nullopt});
    d.citation({{k, ndt}, &style->style(), std::nullopt, builtin_locales(), std::nullopt});
    RunOutput out = d.finish({&style->style(), std::nullopt, builtin_locales()});
    EXPECT_EQ(with_supplements(out.citations[0].children, {}), c.alone) << c.style;
    EXPECT_EQ(with_supplements(out.citations[1].children, {"4"}), c.with_supplement) << c.style;
    EXPECT_NE(with_supplements(out.citations[2].children, {}).find("Anonymous Chronicle"), std::string::npos)
        << c.style;
    using Indices = std::vector<size_t>;
    EXPECT_EQ(out.citations[0].fallbacks, c.stand_in ? Indices{0} : Indices{}) << c.style;
    EXPECT_EQ(out.citations[1].fallbacks, c.stand_in ? Indices{0} : Indices{}) << c.style;
    EXPECT_EQ(out.citations[2].fallbacks, c.stand_in ? Indices{1} : Indices{}) << c.style;
  }
}

// Without a page-range-format a range keeps its ends as the data writes
// them ("321-8" is not expanded); only its dash is the range's.
TEST(Variables, PageRangesWithAndWithoutAFormat) {
  const std::string items = R"([{"id": "a", "page": "321-8"}])";
  auto page = [&](const std::string& root) {
    return render(csl("<citation><layout><text variable=\"page\"/></layout></citation>", root), items,
                  R"([[{"id": "a"}]])")
        .cites;
  };
  EXPECT_EQ(page(""), Texts{"321\u20138"});
  EXPECT_EQ(page("page-range-format=\"expanded\""), Texts{"321\u2013328"});
  EXPECT_EQ(page("page-range-format=\"minimal-two\""), Texts{"321\u201328"});
}

// A label is plural when its value holds two numbers or more; words joined
// by a hyphen are one value.
TEST(Variables, PluralLabelsCountNumbers) {
  struct Case {
    const char* page;
    const char* expected;
  } cases[] = {
      {"1-2", "pages 1\u20132"},
      {"i-ix", "pages i\u2013ix"},
      {"3\\-B", "page 3-B"},
      {"Michaelson-Morely", "page Michaelson-Morely"},
      {"5 and 7", "pages 5 and 7"},
      {"A1, A5", "pages A1, A5"},
      {"12", "page 12"},
  };
  for (auto& c : cases) {
    std::string items = json::array({{{"id", "a"}, {"page", c.page}}}).dump();
    auto out = render(csl("<citation><layout><group delimiter=\" \"><label variable=\"page\"/><text "
                          "variable=\"page\"/></group></layout></citation>"),
                      items, R"([[{"id": "a"}]])");
    EXPECT_EQ(out.cites, Texts{c.expected}) << c.page;
  }
}

// A number is made an ordinal or a roman numeral only when it is digits
// alone: one with a prefix or a suffix ("2E", "L2", "2nd") stays as written,
// each in a list on its own.
TEST(Numbers, OnlyNumbersWithoutAffixesChangeForm) {
  struct Case {
    const char* volume;
    const char* expected;  // ordinal | long-ordinal | roman
  } cases[] = {
      {"2", "2nd|second|ii"},
      {"2E", "2E|2E|2E"},
      {"L2", "L2|L2|L2"},
      {"2nd", "2nd|2nd|2nd"},
      {"2, 3E & 4", "2nd, 3E & 4th|second, 3E & fourth|ii, 3E & iv"},
  };
  const std::string style =
      csl("<citation><layout><group delimiter=\"|\"><number variable=\"volume\" form=\"ordinal\"/><number "
          "variable=\"volume\" form=\"long-ordinal\"/><number variable=\"volume\" form=\"roman\"/></group></layout>"
          "</citation>");
  for (auto& c : cases) {
    std::string items = json::array({{{"id", "a"}, {"volume", c.volume}}}).dump();
    EXPECT_EQ(render(style, items, R"([[{"id": "a"}]])").cites, Texts{c.expected}) << c.volume;
  }
}

// Ordinal terms that define "ordinal-01" to "ordinal-04" but no "ordinal"
// follow the older scheme: -01 to -03 for numbers ending in 1 to 3 but not
// in 11 to 13, -04 for all others. A style's ordinal terms replace the
// locale's whole set.
TEST(Numbers, OrdinalSuffixesWithoutTheOrdinalTermFollowTheOlderScheme) {
  const std::string style =
      csl("<locale><terms><term name=\"ordinal-01\">st</term><term name=\"ordinal-02\">nd</term><term "
          "name=\"ordinal-03\">rd</term><term name=\"ordinal-04\">th</term></terms></locale><citation><layout "
          "delimiter=\" \"><number variable=\"volume\" form=\"ordinal\"/></layout></citation>");
  std::string items = "[", cited = "[[";
  const char* numbers[] = {"1", "2", "3", "4", "5", "11", "12", "13", "21", "100", "111", "122"};
  for (const char* n : numbers) {
    items += std::string(items.size() > 1 ? ", " : "") + "{\"id\": \"v" + n + "\", \"volume\": \"" + n + "\"}";
    cited += std::string(cited.size() > 2 ? ", " : "") + "{\"id\": \"v" + n + "\"}";
  }
  EXPECT_EQ(render(style, items + "]", cited + "]]").cites,
            Texts{"1st 2nd 3rd 4th 5th 11th 12th 13th 21st 100th 111th 122nd"});
}

// Content is numeric when it is numbers, with or without prefixes and
// suffixes, joined by commas, hyphens or ampersands, with or without spaces:
// numbers joined by a space alone, or a joint with nothing after it, are not.
TEST(Numbers, IsNumericTakesNumbersJoinedByCommasHyphensAndAmpersands) {
  struct Case {
    const char* edition;
    bool numeric;
  } cases[] = {
      {"2nd", true},          {"L2d", true},    {"2, 3", true}, {"2 - 4", true}, {"2&4", true}, {"second", false},
      {"2nd edition", false}, {"12 34", false}, {"2 3", false}, {"2-", false},   {"2,", false},
  };
  const std::string style =
      csl("<citation><layout><choose><if is-numeric=\"edition\"><text value=\"numeric\"/></if><else><text "
          "value=\"text\"/></else></choose></layout></citation>");
  for (auto& c : cases) {
    std::string items = json::array({{{"id", "a"}, {"edition", c.edition}}}).dump();
    EXPECT_EQ(render(style, items, R"([[{"id": "a"}]])").cites, Texts{c.numeric ? "numeric" : "text"}) << c.edition;
  }
}

// The "sub verbo" locator takes the locale's "sub-verbo" term, and a count
// of pages or volumes is plural only above one.
TEST(Labels, TheSubVerboLocatorAndCountsAboveOne) {
  auto sv = render(csl("<citation><layout delimiter=\"; \"><group delimiter=\" \"><label variable=\"locator\" "
                       "form=\"short\"/><text variable=\"locator\"/></group></layout></citation>"),
                   R"([{"id": "a"}])",
                   R"([[{"id": "a", "locator": "x", "label": "sub-verbo"}],
                       [{"id": "a", "locator": "y", "label": "sub verbo"}]])");
  EXPECT_EQ(sv.cites, (Texts{"s.v. x", "s.v. y"}));
  const std::string count =
      csl("<citation><layout><group delimiter=\" \"><text variable=\"number-of-pages\"/><label "
          "variable=\"number-of-pages\"/></group></layout></citation>");
  for (auto [pages, expected] : {std::pair{"1", "1 page"}, {"01", "01 page"}, {"3", "3 pages"}, {"10", "10 pages"}}) {
    std::string items = json::array({{{"id", "a"}, {"number-of-pages", pages}}}).dump();
    EXPECT_EQ(render(count, items, R"([[{"id": "a"}]])").cites, Texts{expected}) << pages;
  }
}

// A value that writes its own labels takes none before it when it opens
// with one ("vol. 1, fol. 186"), and counts its number only up to its
// first label ("1, fol. 186" is one volume, "367-368, fig. 333" pages).
// The labels are the locale's: "Bd." is a volume in German, not in English.
TEST(Labels, ValuesThatHoldTheirOwnLabels) {
  struct Case {
    const char* root;
    const char* variable;  // locator label or page
    const char* value;
    const char* expected;
  } cases[] = {
      {"", "page", "vol. 1, fol. 186", "vol. 1, fol. 186"},
      {"", "volume", "1, fol. 186", "vol. 1, fol. 186"},
      {"", "page", "367-368, fig. 333", "pp. 367\u2013368, fig. 333"},
      {"", "page", "Fig. 3", "Fig. 3"},
      {"", "page", "12", "p. 12"},
      {"", "page", "5 and 7", "pp. 5 and 7"},
      {"", "page", "Bd. 2", "p. Bd. 2"},
      {"default-locale=\"de-DE\"", "page", "Bd. 2, S. 5", "Bd. 2, S. 5"},
      {"default-locale=\"de-DE\"", "page", "5", "S. 5"},
  };
  const std::string layout =
      "<citation><layout><group delimiter=\" \"><label variable=\"locator\" form=\"short\"/><text "
      "variable=\"locator\"/></group></layout></citation>";
  for (auto& c : cases) {
    json cites = json::array({json::array({{{"id", "a"}, {"locator", c.value}, {"label", c.variable}}})});
    EXPECT_EQ(render(csl(layout, c.root), R"([{"id": "a"}])", cites.dump()).cites, Texts{c.expected}) << c.value;
  }
  // The page variable of the data alike.
  auto page = render(csl("<citation><layout><group delimiter=\" \"><label variable=\"page\"/><text "
                         "variable=\"page\"/></group></layout></citation>"),
                     R"([{"id": "a", "page": "vol. 1, fol. 186"}])", R"([[{"id": "a"}]])");
  EXPECT_EQ(page.cites, Texts{"vol. 1, fol. 186"});
  // A long list is read once: a label far on still counts.
  std::string many;
  for (int i = 0; i < 100000; i++) many += "1, ";
  many += "fol. 2";
  json cites = json::array({json::array({{{"id", "a"}, {"locator", many}, {"label", "page"}}})});
  auto start = std::chrono::steady_clock::now();
  auto out = render(csl(layout), R"([{"id": "a"}])", cites.dump());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20) * lanyx_test::kSanitizedSlower);
  ASSERT_EQ(out.cites.size(), 1u);
  EXPECT_EQ(out.cites[0].substr(0, 8), "pp. 1, 1");
}

// Numbers joined by the locale's own sign for "and" are plural, as they
// are with "&" and with its word.
TEST(Labels, PluralByTheLocalesAndTerms) {
  const std::string style =
      csl("<locale><terms><term name=\"and\">with</term><term name=\"and\" form=\"symbol\">+</term></terms>"
          "</locale><citation><layout><group delimiter=\" \"><label variable=\"locator\"/><text "
          "variable=\"locator\"/></group></layout></citation>");
  for (auto [value, expected] : {std::pair{"213 + 235", "pages 213 + 235"},
                                 {"213 with 235", "pages 213 with 235"},
                                 {"213 & 235", "pages 213 & 235"},
                                 {"213", "page 213"}}) {
    json cites = json::array({json::array({{{"id", "a"}, {"locator", value}}})});
    EXPECT_EQ(render(style, R"([{"id": "a"}])", cites.dump()).cites, Texts{expected}) << value;
  }
}

// A locator prints every hyphen as an en-dash, in a range or not, whether
// a text or a number renders it; an escaped hyphen stays a hyphen.
TEST(Locators, EveryHyphenPrintsAsAnEnDash) {
  struct Case {
    const char* label;
    const char* locator;
    const char* expected;  // text | number
  } cases[] = {
      {"chapter", "3-B", "3\u2013B|3\u2013B"},
      {"page", "3-B", "3\u2013B|3\u2013B"},
      {"chapter", "xi-xv", "xi\u2013xv|xi\u2013xv"},
      {"chapter", "12 - 15", "12\u201315|12\u201315"},
      {"page", "3\\-B", "3-B|3-B"},
  };
  const std::string style =
      csl("<citation><layout><group delimiter=\"|\"><text variable=\"locator\"/><number "
          "variable=\"locator\"/></group></layout></citation>");
  for (auto& c : cases) {
    json cites = json::array({json::array({{{"id", "a"}, {"locator", c.locator}, {"label", c.label}}})});
    EXPECT_EQ(render(style, R"([{"id": "a"}])", cites.dump()).cites, Texts{c.expected}) << c.locator;
  }
}

// The separator a style puts before a locator's label stands before every
// locator, labelled or not: a supplement, a value that writes its own label
// ("p. 5"), in first cites, later ones and ibids alike. The label's suffix
// goes with the label, and a label after its locator leaves nothing behind.
TEST(Locators, TheSeparatorBeforeTheLabelStandsBeforeEveryLocator) {
  const std::string items = R"([
    {"id": "knuth", "type": "book", "author": [{"family": "Knuth", "given": "Donald"}], "title": "Fundamental Algorithms", "publisher": "Addison-Wesley", "publisher-place": "Reading", "issued": {"date-parts": [[1968]]}},
    {"id": "vol", "type": "book", "author": [{"family": "Knuth", "given": "Donald"}], "title": "Seminumerical Algorithms", "volume": "2", "issued": {"date-parts": [[1969]]}}])";
  const std::string notes =
      R"([[{"id": "knuth", "supplement": "chap. 3", "note": 1}], [{"id": "knuth", "locator": "p. 5", "note": 2}],
                               [{"id": "vol", "supplement": "chap. 3", "note": 3}], [{"id": "knuth", "supplement": "chap. 4", "note": 4}]])";
  const std::string inline_cites = R"([[{"id": "knuth", "supplement": "chap. 3"}], [{"id": "knuth", "locator": "p. 5"}],
                                      [{"id": "vol", "supplement": "chap. 3"}], [{"id": "knuth", "locator": "5"}]])";
  expect_cites_in_styles(items, {
      {"modern-humanities-research-association-notes",
       notes,
       {"Donald Knuth, Fundamental Algorithms (Reading: Addison-Wesley, 1968), chap. 3.", "Knuth, p. 5.",
        "Donald Knuth, Seminumerical Algorithms, 1969, ii, chap. 3.", "Knuth, chap. 4."}},
      {"the-institution-of-engineering-and-technology",
       inline_cites,
       {"[1 chap. 3]", "[1 p. 5]", "[2 chap. 3]", "[1 p. 5]"}},
      {"chicago-author-date",
       inline_cites,
       {"(Knuth 1968, chap. 3)", "(Knuth 1968, p. 5)", "(Knuth 1969, vol. 2, chap. 3)", "(Knuth 1968, 5)"}},
  });
  const std::string after = csl(
      "<citation><layout delimiter=\"; \"><names variable=\"author\"><name form=\"short\"/></names><group prefix=\" "
      "(\" suffix=\")\"><text variable=\"locator\"/><label variable=\"locator\" form=\"short\" prefix=\" \"/>"
      "</group></layout></citation>");
  EXPECT_EQ(
      render(after, items, R"([[{"id": "knuth", "supplement": "chap. 3"}], [{"id": "knuth", "locator": "5"}]])").cites,
      (Texts{"Knuth (chap. 3)", "Knuth (5 p.)"}));
}

// A cite is ambiguous when any form it may take matches another item's:
// where subsequent cites shorten the names to "Doe et al.", a year suffix
// keeps them apart, and the first cites carry it too.
TEST(Disambiguation, YearSuffixesCoverTheSubsequentForm) {
  const std::string items = R"([
    {"id": "a", "author": [{"family": "Doe"}, {"family": "Roe"}, {"family": "Poe"}], "issued": {"date-parts": [[2000]]}},
    {"id": "b", "author": [{"family": "Doe"}, {"family": "Zoe"}], "issued": {"date-parts": [[2000]]}},
    {"id": "c", "author": [{"family": "Moe"}], "issued": {"date-parts": [[2000]]}}])";
  auto out = render(csl("<citation disambiguate-add-year-suffix=\"true\" et-al-subsequent-min=\"2\" "
                        "et-al-subsequent-use-first=\"1\"><layout delimiter=\"; \"><group delimiter=\" \"><names "
                        "variable=\"author\"><name form=\"short\" and=\"symbol\"/></names><date variable=\"issued\">"
                        "<date-part name=\"year\"/></date></group></layout></citation>"),
                    items, R"([[{"id": "a"}, {"id": "b"}, {"id": "c"}], [{"id": "a"}, {"id": "b"}]])");
  EXPECT_EQ(out.cites,
            (Texts{"Doe, Roe, & Poe 2000a; Doe & Zoe 2000b; Moe 2000", "Doe et al. 2000a; Doe et al. 2000b"}));
}

// Citations in one note are one citation for "ibid": after a note that
// cites two items, the next note's cite of the last of them is no ibid. A
// term that opens a note citation is capitalised, inside the layout's
// opening bracket too.
TEST(Positions, CitationsThatShareANoteCountTogether) {
  const std::string items = R"([{"id": "a", "title": "A"}, {"id": "b", "title": "B"}])";
  auto out = render(csl("<citation><layout prefix=\"(\" suffix=\")\"><choose><if position=\"ibid\"><text "
                        "term=\"ibid\"/></if><else><text variable=\"title\"/></else></choose></layout></citation>",
                        "class=\"note\""),
                    items,
                    R"([[{"id": "a", "note": 1}], [{"id": "b", "note": 1}], [{"id": "b", "note": 2}],
                        [{"id": "b", "note": 3}]])");
  EXPECT_EQ(out.cites, (Texts{"(A)", "(B)", "(B)", "(Ibid.)"}));
}

// The note number a cite points back to is that of an earlier note: the
// first cite of an item has none, wherever the layout asks for it.
TEST(Positions, AFirstCitePointsBackToNoNote) {
  auto out = render(csl("<citation><layout><group delimiter=\" \"><text variable=\"title\"/><text "
                        "variable=\"first-reference-note-number\" prefix=\"(n. \" suffix=\")\"/></group></layout>"
                        "</citation>",
                        "class=\"note\""),
                    R"([{"id": "a", "title": "A"}])", R"([[{"id": "a", "note": 2}], [{"id": "a", "note": 5}]])");
  EXPECT_EQ(out.cites, (Texts{"A", "A (n. 2)"}));
}

// The positions a cite tests true for, as letters: first, subsequent, ibid,
// ibid-with-locator, near-note. Ibid follows a cite of the same item in the
// same citation or the same note, or a citation of that cite alone; its locator decides
// between ibid and ibid-with-locator; near-note counts the notes back to the
// last cite of the item; citations outside notes are subsequent, never
// near-note.
TEST(Positions, IbidLocatorsAndNearNotesFollowTheCitesBefore) {
  std::string flags;
  for (auto [position, letter] :
       {std::pair{"first", "F"}, {"subsequent", "S"}, {"ibid", "I"}, {"ibid-with-locator", "L"}, {"near-note", "N"}})
    flags += std::string("<choose><if position=\"") + position + "\"><text value=\"" + letter + "\"/></if></choose>";
  auto style = [&](const std::string& attrs) {
    return csl("<citation" + attrs + "><layout delimiter=\"; \"><text variable=\"title\"/><text variable=\"locator\" " +
                   "prefix=\" \"/><text value=\":\"/>" + flags + "</layout></citation>",
               "class=\"note\"");
  };
  const std::string items = R"([{"id": "A", "title": "A"}, {"id": "B", "title": "B"}])";
  struct Case {
    std::string attrs, citations;
    Texts expected;
  } cases[] = {
      {"",
       R"([[{"id": "A", "note": 1}], [{"id": "A", "note": 2}], [{"id": "A", "locator": "5", "note": 3}],
           [{"id": "A", "locator": "5", "note": 4}], [{"id": "A", "note": 5}], [{"id": "A", "locator": "6", "note": 6}]])",
       {"A:F", "A:SIN", "A 5:SILN", "A 5:SIN", "A:SN", "A 6:SILN"}},
      {"",
       R"([[{"id": "A", "note": 1}, {"id": "A", "note": 1}, {"id": "B", "note": 1}], [{"id": "B", "note": 2}, {"id": "A", "note": 2}]])",
       {"A:F; A:SIN; B:F", "B:SN; A:SN"}},
      {" near-note-distance=\"2\"",
       R"([[{"id": "A", "note": 1}], [{"id": "B", "note": 2}], [{"id": "A", "note": 3}], [{"id": "B", "note": 6}]])",
       {"A:F", "B:F", "A:SN", "B:S"}},
      {"",
       R"([[{"id": "A"}], [{"id": "B"}], [{"id": "A"}], [{"id": "A", "prefix": "see "}]])",
       {"A:F", "B:F", "A:S", "see A:SI"}},
      // Separate citations in one note: the cite right before in the note
      // is as close as one in the same citation; a later note looks back at
      // the whole note.
      {"",
       R"([[{"id": "A", "note": 1}, {"id": "B", "note": 1}], [{"id": "B", "note": 1}], [{"id": "A", "note": 1}],
           [{"id": "A", "note": 1}], [{"id": "A", "note": 2}]])",
       {"A:F; B:F", "B:SIN", "A:SN", "A:SIN", "A:SN"}},
  };
  for (auto& c : cases) EXPECT_EQ(render(style(c.attrs), items, c.citations).cites, c.expected) << c.citations;
}

// Cite grouping and collapsing under each collapse mode: grouped cites move
// behind the first of their names; a group's cites are joined with ", ",
// what follows a collapsed group with the layout's delimiter, unless the
// style sets its own; year suffixes take the style's cite-group delimiter
// where it sets one and no year-suffix delimiter, else the layout's. Year
// suffixes collapse only where the style adds them; a cite with a locator
// keeps its year, and the cite after it, like the year after a run of
// suffixes, stands the after-collapse delimiter apart.
TEST(Collapsing, GroupsYearsAndYearSuffixesWithTheirDelimiters) {
  const std::string items = R"([
    {"id": "a", "author": [{"family": "Doe"}], "title": "A", "issued": {"date-parts": [[2000]]}},
    {"id": "b", "author": [{"family": "Doe"}], "title": "B", "issued": {"date-parts": [[2000]]}},
    {"id": "c", "author": [{"family": "Doe"}], "title": "C", "issued": {"date-parts": [[2000]]}},
    {"id": "d", "author": [{"family": "Doe"}], "title": "D", "issued": {"date-parts": [[2000]]}},
    {"id": "e", "author": [{"family": "Doe"}], "title": "E", "issued": {"date-parts": [[2000]]}},
    {"id": "f", "author": [{"family": "Doe"}], "title": "F", "issued": {"date-parts": [[2000]]}},
    {"id": "d99", "author": [{"family": "Doe"}], "issued": {"date-parts": [[1999]]}},
    {"id": "d01", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2001]]}},
    {"id": "jones", "author": [{"family": "Jones"}], "issued": {"date-parts": [[2000]]}},
    {"id": "brown", "author": [{"family": "Brown"}], "issued": {"date-parts": [[2001]]}}])";
  struct Case {
    std::string attrs, delimiter, citation, expected;
  } cases[] = {
      {"collapse=\"year\"", "; ", R"([{"id": "d99"}, {"id": "jones"}, {"id": "d01"}])", "(Doe 1999, 2001; Jones 2000)"},
      {"collapse=\"year\" cite-group-delimiter=\",\"", "; ", R"([{"id": "d99"}, {"id": "d01"}, {"id": "jones"}])",
       "(Doe 1999,2001; Jones 2000)"},
      {"collapse=\"year\" after-collapse-delimiter=\"; \"", ", ",
       R"([{"id": "d99"}, {"id": "d01"}, {"id": "jones"}, {"id": "brown"}])",
       "(Doe 1999, 2001; Jones 2000, Brown 2001)"},
      {"collapse=\"year-suffix\" disambiguate-add-year-suffix=\"true\"", "; ",
       R"([{"id": "a"}, {"id": "b"}, {"id": "d01"}, {"id": "jones"}])", "(Doe 2000a; b; 2001; Jones 2000)"},
      {"collapse=\"year-suffix\" disambiguate-add-year-suffix=\"true\" year-suffix-delimiter=\",\"", "; ",
       R"([{"id": "a"}, {"id": "b"}, {"id": "jones"}])", "(Doe 2000a,b; Jones 2000)"},
      {"collapse=\"year-suffix\" disambiguate-add-year-suffix=\"true\" cite-group-delimiter=\",\"", "; ",
       R"([{"id": "a"}, {"id": "b"}, {"id": "d01"}])", "(Doe 2000a,b; 2001)"},
      {"collapse=\"year-suffix\" disambiguate-add-year-suffix=\"true\" cite-group-delimiter=\", \" "
       "year-suffix-delimiter=\"/\"",
       "; ", R"([{"id": "a"}, {"id": "b"}, {"id": "d01"}])", "(Doe 2000a/b; 2001)"},
      {"collapse=\"year\"", "; ",
       R"([{"id": "d99", "locator": "328"}, {"id": "d01", "locator": "475"}, {"id": "jones"}])",
       "(Doe 1999, p. 328; 2001, p. 475; Jones 2000)"},
      {"collapse=\"year-suffix-ranged\" disambiguate-add-year-suffix=\"true\" year-suffix-delimiter=\",\"", "; ",
       R"([{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d", "locator": "5"}, {"id": "e"}, {"id": "f"}])",
       "(Doe 2000a–c; 2000d, p. 5; 2000e,f)"},
      {"collapse=\"year-suffix-ranged\"", "; ", R"([{"id": "a"}, {"id": "b"}, {"id": "d01"}])",
       "(Doe 2000, 2000, 2001)"},
      {"collapse=\"year\" after-collapse-delimiter=\"; \"", ", ",
       R"([{"id": "d99", "locator": "328"}, {"id": "d01", "locator": "475"}, {"id": "jones", "locator": "67"}])",
       "(Doe 1999, p. 328; 2001, p. 475; Jones 2000, p. 67)"},
      {"collapse=\"year-suffix-ranged\" disambiguate-add-year-suffix=\"true\" year-suffix-delimiter=\",\" "
       "after-collapse-delimiter=\"; \"",
       ", ", R"([{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d01"}, {"id": "jones"}])",
       "(Doe 2000a–c; 2001; Jones 2000)"},
  };
  for (auto& c : cases) {
    auto out = render(csl("<citation " + c.attrs + "><layout prefix=\"(\" suffix=\")\" delimiter=\"" + c.delimiter +
                          "\"><group delimiter=\", \"><group delimiter=\" \"><names variable=\"author\"><name "
                          "form=\"short\"/></names><date variable=\"issued\"><date-part name=\"year\"/></date>"
                          "</group><group delimiter=\" \"><label variable=\"locator\" form=\"short\"/><text "
                          "variable=\"locator\"/></group></group></layout></citation>"),
                      items, "[" + c.citation + "]");
    EXPECT_EQ(out.cites, Texts{c.expected}) << c.attrs;
  }
}

// In the archived author-date Chicago style: cites group by the names they
// show, a title standing in for absent authors included, a grouped cite
// keeps the prefix and suffix written around it, and the cite after one with
// a locator stands the layout's delimiter apart.
TEST(Collapsing, ChicagoAuthorDateGroupsByShownNamesAndKeepsAffixes) {
  auto chicago = BuiltinStyle::by_name("chicago-author-date");
  ASSERT_TRUE(chicago);
  const std::string items = R"([
    {"id": "d99", "type": "book", "author": [{"family": "Doe", "given": "John"}], "title": "A", "issued": {"date-parts": [[1999]]}},
    {"id": "s02", "type": "book", "author": [{"family": "Smith", "given": "Ann"}], "title": "B", "issued": {"date-parts": [[2002]]}},
    {"id": "d06", "type": "book", "author": [{"family": "Doe", "given": "John"}], "title": "C", "issued": {"date-parts": [[2006]]}},
    {"id": "ed", "type": "book", "editor": [{"family": "Doe", "given": "John"}], "title": "D", "issued": {"date-parts": [[2003]]}},
    {"id": "t1", "type": "book", "title": "Anonymous", "issued": {"date-parts": [[2001]]}},
    {"id": "t2", "type": "book", "title": "Anonymous", "issued": {"date-parts": [[2004]]}}])";
  auto out = render(std::string(chicago->text()), items,
                    R"([[{"id": "d99"}, {"id": "s02"}, {"id": "d06", "locator": "5"}, {"id": "ed"}],
                        [{"id": "t1"}, {"id": "s02"}, {"id": "t2"}],
                        [{"id": "d99", "prefix": "see "}, {"id": "d06", "prefix": "also "}, {"id": "ed", "suffix": ", esp."}]])");
  EXPECT_EQ(out.cites, (Texts{"(Doe 1999, 2006, 5; 2003; Smith 2002)", "(Anonymous 2001, 2004; Smith 2002)",
                              "(see Doe 1999, also 2006, 2003, esp.)"}));
}

// The archived author-date styles as readers of them expect: grouped cites
// with pages or supplements keep them apart with the after-collapse
// delimiter (the layout's unless the style sets one), as they keep the year
// after a run of year suffixes apart, and the year suffixes of a style with
// a cite-group delimiter are joined with it.
TEST(Collapsing, ArchivedStylesJoinPagedCitesAndSuffixesAsTheirReadersExpect) {
  const std::string items = R"([
    {"id": "w99", "type": "book", "author": [{"family": "Wong", "given": "Ann"}], "title": "A", "issued": {"date-parts": [[1999]]}},
    {"id": "w00", "type": "book", "author": [{"family": "Wong", "given": "Ann"}], "title": "B", "issued": {"date-parts": [[2000]]}},
    {"id": "d1", "type": "book", "author": [{"family": "Doe", "given": "Jane"}], "title": "C", "issued": {"date-parts": [[2000]]}},
    {"id": "d2", "type": "book", "author": [{"family": "Doe", "given": "Jane"}], "title": "D", "issued": {"date-parts": [[2000]]}},
    {"id": "d3", "type": "book", "author": [{"family": "Doe", "given": "Jane"}], "title": "E", "issued": {"date-parts": [[2001]]}},
    {"id": "g", "type": "book", "author": [{"family": "Garcia", "given": "Gabriel"}], "title": "F", "issued": {"date-parts": [[1998]]}}])";
  const std::string paged = R"([[{"id": "w99", "locator": "328"}, {"id": "w00", "locator": "475"}]])";
  const std::string supplements =
      R"([[{"id": "w99", "supplement": "328"}, {"id": "w00", "supplement": "475"}, {"id": "g", "supplement": "67"}]])";
  const std::string suffixes = R"([[{"id": "d1"}, {"id": "d2"}, {"id": "d3"}, {"id": "g"}]])";
  expect_cites_in_styles(items, {
      {"apa", paged, {"(Wong, 1999, p. 328; 2000, p. 475)"}},
      {"chicago-author-date", paged, {"(Wong 1999, 328; 2000, 475)"}},
      {"springer-basic-author-date", R"([[{"id": "d1"}, {"id": "d2"}]])", {"(Doe 2000a, b)"}},
      // What follows a cite with a locator takes the after-collapse delimiter.
      {"annual-reviews-author-date", supplements, {"(Garcia 1998, 67, Wong 1999, 328; 2000, 475)"}},
      {"iso-690-author-date", supplements, {"(Wong 1999, 328; 2000, 475; Garcia 1998, 67)"}},
      {"chicago-author-date", supplements, {"(Wong 1999, 328; 2000, 475; Garcia 1998, 67)"}},
      {"annual-reviews-author-date", paged, {"(Wong 1999, p. 328; 2000, p. 475)"}},
      // So does the year after a run of collapsed year suffixes.
      {"annual-reviews-author-date", suffixes, {"(Doe 2000a,b; 2001; Garcia 1998)"}},
      {"springer-basic-author-date", suffixes, {"(Garcia 1998; Doe 2000a, b; 2001)"}},
      {"american-meteorological-society", suffixes, {"(Doe 2000a,b; 2001; Garcia 1998)"}},
      {"deutsche-sprache", suffixes, {"(Doe 2000a; b; 2001; Garcia 1998)"}},
  });
}

// A cite that collapsing would leave with nothing beside its names (an
// undated work in a style without a "no date" term) is shown whole, names
// and all, and no delimiter is left standing alone; where the style prints
// the term, the year suffixes of works that read alike stand beside it.
TEST(Collapsing, ACiteWithNothingBesideItsNamesIsShownWhole) {
  const std::string items = R"([
    {"id": "r1", "type": "webpage", "author": [{"family": "Roe", "given": "Rita"}], "title": "First Page"},
    {"id": "r2", "type": "webpage", "author": [{"family": "Roe", "given": "Rita"}], "title": "Second Page"},
    {"id": "p1", "type": "webpage", "author": [{"family": "Poe", "given": "Paul"}], "title": "Third Page"},
    {"id": "y1", "type": "book", "author": [{"family": "Lee", "given": "Ann"}], "title": "One", "issued": {"date-parts": [[2000]]}},
    {"id": "y2", "type": "book", "author": [{"family": "Lee", "given": "Ann"}], "title": "Two", "issued": {"date-parts": [[2000]]}}])";
  const std::string undated = R"([[{"id": "r1"}, {"id": "r2"}]])";
  const std::string mixed = R"([[{"id": "p1"}, {"id": "r1"}, {"id": "y1"}, {"id": "r2"}, {"id": "y2"}]])";
  expect_cites_in_styles(items, {
      {"springer-basic-author-date", undated, {"(Roe, Roe)"}},
      {"springer-basic-author-date", mixed, {"(Lee 2000a, b; Poe; Roe, Roe)"}},
      {"annual-reviews-author-date", undated, {"(Roe, Roe)"}},
      {"annual-reviews-author-date", mixed, {"(Lee 2000a,b; Poe, Roe, Roe)"}},
      {"american-meteorological-society", undated, {"(Roe, Roe)"}},
      {"apa", undated, {"(Roe, n.d.-a, n.d.-b)"}},
      {"chicago-author-date", undated, {"(Roe, n.d.-a, n.d.-b)"}},
  });
}

// A cite without its names keeps the rest of the citation, the layout's
// parentheses and its locator included; showing no names, it groups with no
// cite of the same author.
TEST(Collapsing, ACiteWithoutItsNamesKeepsTheRestAndStaysApart) {
  auto chicago = BuiltinStyle::by_name("chicago-author-date");
  ASSERT_TRUE(chicago);
  const std::string items = R"([
    {"id": "a", "type": "book", "author": [{"family": "Doe", "given": "John"}], "title": "A", "issued": {"date-parts": [[2000]]}},
    {"id": "b", "type": "book", "author": [{"family": "Doe", "given": "John"}], "title": "B", "issued": {"date-parts": [[2001]]}},
    {"id": "s", "type": "book", "author": [{"family": "Smith", "given": "Ann"}], "title": "S", "issued": {"date-parts": [[2002]]}}])";
  auto out = render(std::string(chicago->text()), items,
                    R"([[{"id": "a", "suppress-author": true, "locator": "5"}],
                        [{"id": "a", "suppress-author": true}, {"id": "s"}, {"id": "b"}]])");
  EXPECT_EQ(out.cites, (Texts{"(2000, 5)", "(2000; Smith 2002; Doe 2001)"}));
}

// Citation numbers collapse into ranges of three or more that increase by
// one; a cite that does not show its number is never part of one.
TEST(Collapsing, CitationNumbersFormIncreasingRanges) {
  const std::string items = R"([{"id": "1", "title": "T1"}, {"id": "2", "title": "T2"}, {"id": "3", "title": "T3"},
    {"id": "4", "title": "T4"}, {"id": "5", "title": "T5"}, {"id": "6", "title": "T6"}, {"id": "7", "title": "T7"}])";
  const std::string sorted = "<sort><key variable=\"citation-number\"/></sort>";
  const std::string number = "<text variable=\"citation-number\"/>";
  struct Case {
    std::string attrs, sort, body, citation, expected;
  } cases[] = {
      {"", sorted, number, R"([{"id": "5"}, {"id": "1"}, {"id": "2"}, {"id": "3"}])", "[1–3, 5]"},
      {"", sorted, number, R"([{"id": "1"}, {"id": "2"}])", "[1, 2]"},
      {"", "", number, R"([{"id": "3"}, {"id": "2"}, {"id": "1"}])", "[3, 2, 1]"},
      {" after-collapse-delimiter=\"; \"", sorted, number,
       R"([{"id": "1"}, {"id": "2"}, {"id": "3"}, {"id": "5"}, {"id": "6"}, {"id": "7"}, {"id": "4", "locator": "9"}])",
       "[1–3; 4, 5–7]"},
      {"", sorted, "<text variable=\"title\"/>", R"([{"id": "1"}, {"id": "2"}, {"id": "3"}])", "[T1, T2, T3]"},
  };
  for (auto& c : cases) {
    auto out = render(csl("<citation collapse=\"citation-number\"" + c.attrs + ">" + c.sort +
                          "<layout prefix=\"[\" suffix=\"]\" delimiter=\", \">" + c.body + "</layout></citation>"),
                      items,
                      R"([[{"id": "1"}, {"id": "2"}, {"id": "3"}, {"id": "4"}, {"id": "5"}, {"id": "6"}, {"id": "7"}],
                          )" +
                          c.citation + "]");
    ASSERT_EQ(out.cites.size(), 2u);
    EXPECT_EQ(out.cites[1], c.expected) << c.citation;
  }
}

// Name disambiguation reaches the names a substitute shows: two editors
// "Doe" that stand in for absent authors are told apart by their given
// names, which their initials alone would not do.
TEST(Disambiguation, GivenNamesOfSubstitutedNames) {
  const std::string items = R"([
    {"id": "a", "editor": [{"family": "Doe", "given": "John"}], "issued": {"date-parts": [[1984]]}},
    {"id": "b", "editor": [{"family": "Doe", "given": "Jane"}], "issued": {"date-parts": [[1990]]}}])";
  auto out = render(csl("<citation disambiguate-add-givenname=\"true\" givenname-disambiguation-rule=\"all-names\">"
                        "<layout delimiter=\"; \"><group delimiter=\" \"><names variable=\"author\"><name "
                        "form=\"short\" initialize-with=\". \"/><substitute><names variable=\"editor\"/></substitute>"
                        "</names><date variable=\"issued\"><date-part name=\"year\"/></date></group></layout>"
                        "</citation>"),
                    items, R"([[{"id": "a"}, {"id": "b"}]])");
  EXPECT_EQ(out.cites, Texts{"John Doe 1984; Jane Doe 1990"});
}

// By-cite expansion goes on past the first list: cites whose authors read
// alike are told apart by the given names of the editors they show,
// whether one names element shows both lists or a later one shows the
// editors. Editors whose initials still read alike take their full given
// names, in every cite that still reads alike.
TEST(Disambiguation, GivenNamesByCiteReachEveryListACiteShows) {
  const std::string items = R"([
    {"id": "a", "author": [{"family": "Doe", "given": "Jane"}], "editor": [{"family": "Smith", "given": "John"}], "issued": {"date-parts": [[2000]]}},
    {"id": "b", "author": [{"family": "Doe", "given": "Jane"}], "editor": [{"family": "Smith", "given": "Anne"}], "issued": {"date-parts": [[2000]]}}])";
  const std::string name = "<name form=\"short\" initialize-with=\". \"/>";
  const std::string year = "<date variable=\"issued\"><date-part name=\"year\"/></date>";
  for (const std::string& names :
       {"<names variable=\"author editor\" delimiter=\", \">" + name + "</names>",
        "<group delimiter=\", \"><names variable=\"author\">" + name + "</names><names variable=\"editor\">" + name +
            "</names></group>"}) {
    auto out = render(csl("<citation disambiguate-add-givenname=\"true\"><layout delimiter=\"; \"><group "
                          "delimiter=\" \">" +
                          names + year + "</group></layout></citation>"),
                      items, R"([[{"id": "a"}, {"id": "b"}]])");
    EXPECT_EQ(out.cites, Texts{"Doe, J. Smith 2000; Doe, A. Smith 2000"}) << names;
    const std::string three =
        items.substr(0, items.size() - 1) +
        R"(, {"id": "c", "author": [{"family": "Doe", "given": "Jane"}], "editor": [{"family": "Smith", "given": "Jack"}], "issued": {"date-parts": [[2000]]}}])";
    out = render(csl("<citation disambiguate-add-givenname=\"true\"><layout delimiter=\"; \"><group "
                     "delimiter=\" \">" +
                     names + year + "</group></layout></citation>"),
                 three, R"([[{"id": "a"}, {"id": "b"}, {"id": "c"}]])");
    EXPECT_EQ(out.cites, Texts{"Doe, John Smith 2000; Doe, A. Smith 2000; Doe, Jack Smith 2000"}) << names;
  }
}

// The global rules expand every ambiguous name a cite shows, in every
// list: the two editors "Smith" of cites already told apart take initials
// under all-names, while primary-name expands only each cite's first name.
TEST(Disambiguation, GlobalGivenNameRulesReachEveryListACiteShows) {
  const std::string items = R"([
    {"id": "a", "author": [{"family": "Doe", "given": "Jane"}], "editor": [{"family": "Smith", "given": "John"}], "issued": {"date-parts": [[2000]]}},
    {"id": "b", "author": [{"family": "Roe", "given": "Anne"}], "editor": [{"family": "Smith", "given": "Anne"}], "issued": {"date-parts": [[2001]]}}])";
  const std::string name = "<name form=\"short\" initialize-with=\". \"/>";
  const std::string year = "<date variable=\"issued\"><date-part name=\"year\"/></date>";
  struct Case {
    std::string rule, expected;
  };
  for (const Case& c : {Case{"all-names", "Doe, J. Smith 2000; Roe, A. Smith 2001"},
                        Case{"all-names-with-initials", "Doe, J. Smith 2000; Roe, A. Smith 2001"},
                        Case{"primary-name", "Doe, Smith 2000; Roe, Smith 2001"}})
    for (const std::string& names : {"<names variable=\"author editor\" delimiter=\", \">" + name + "</names>",
                                     "<group delimiter=\", \"><names variable=\"author\">" + name +
                                         "</names><names variable=\"editor\">" + name + "</names></group>"}) {
      auto out = render(
          csl("<citation disambiguate-add-givenname=\"true\" givenname-disambiguation-rule=\"" + c.rule +
              "\"><layout delimiter=\"; \"><group delimiter=\" \">" + names + year + "</group></layout></citation>"),
          items, R"([[{"id": "a"}, {"id": "b"}]])");
      EXPECT_EQ(out.cites, Texts{c.expected}) << c.rule << " " << names;
    }
}

// The disambiguate condition holds in the form whose cites read alike: the
// short later cites take the title that tells them apart, while the first
// cites, told apart by their full names, take none.
TEST(Disambiguation, TheConditionHoldsOnlyInTheFormThatNeedsIt) {
  const std::string items = R"([
    {"id": "a", "title": "Alpha", "author": [{"family": "Doe", "given": "John"}]},
    {"id": "b", "title": "Beta", "author": [{"family": "Doe", "given": "Jane"}]}])";
  auto out = render(csl("<citation><layout><choose><if position=\"subsequent\"><names variable=\"author\"><name "
                        "form=\"short\"/></names></if><else><names variable=\"author\"/></else></choose><choose><if "
                        "disambiguate=\"true\"><text variable=\"title\" prefix=\", \"/></if></choose></layout>"
                        "</citation>",
                        "class=\"note\""),
                    items, R"([[{"id": "a"}], [{"id": "b"}], [{"id": "a"}], [{"id": "b"}]])");
  EXPECT_EQ(out.cites, (Texts{"John Doe", "Jane Doe", "Doe, Alpha", "Doe, Beta"}));
}

// The style's branches that test the disambiguate condition are tried in
// their order, each only for the cites the ones before left alike: the
// works their titles tell apart show no edition, the two of one title do.
// The shipped styles with one such branch show the title only where two
// works of one author need it, in every class of style.
TEST(Disambiguation, TheConditionsBranchesAreTriedInTurn) {
  const std::string items = R"([
    {"id": "a", "type": "book", "title": "Alpha", "edition": "1", "author": [{"family": "Doe", "given": "John"}], "issued": {"date-parts": [[2000]]}},
    {"id": "b", "type": "book", "title": "Beta", "edition": "1", "author": [{"family": "Doe", "given": "John"}], "issued": {"date-parts": [[2000]]}},
    {"id": "c", "type": "book", "title": "Beta", "edition": "2", "author": [{"family": "Doe", "given": "John"}], "issued": {"date-parts": [[2000]]}},
    {"id": "r", "type": "book", "title": "Gamma", "edition": "3", "author": [{"family": "Roe", "given": "Rita"}], "issued": {"date-parts": [[2000]]}}])";
  const std::string branches = csl(
      "<citation><layout delimiter=\"; \"><group delimiter=\", \"><names variable=\"author\"><name "
      "form=\"short\"/></names><choose><if disambiguate=\"true\"><text variable=\"title\"/></if></choose><choose><if "
      "disambiguate=\"true\"><text variable=\"edition\" prefix=\"ed. \"/></if></choose></group></layout></citation>");
  EXPECT_EQ(render(branches, items, R"([[{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "r"}]])").cites,
            Texts{"Doe, Alpha; Doe, Beta, ed. 1; Doe, Beta, ed. 2; Roe"});
  // Works that no branch tells apart, in a style of very many branches:
  // the branches are not tried one by one to the last.
  std::string many;
  for (int k = 0; k < 20000; k++) many += "<choose><if disambiguate=\"true\"><text value=\"+\"/></if></choose>";
  const std::string twins = R"([{"id": "t1", "title": "Same", "author": [{"family": "Doe"}]},
                                {"id": "t2", "title": "Same", "author": [{"family": "Doe"}]}])";
  auto start = std::chrono::steady_clock::now();
  auto twin_cites =
      render(csl("<citation><layout delimiter=\"; \"><names variable=\"author\"/>" + many + "</layout></citation>"),
             twins, R"([[{"id": "t1"}, {"id": "t2"}]])")
          .cites;
  constexpr int kSlower = lanyx_test::kSanitizedSlower;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20) * kSlower);
  ASSERT_EQ(twin_cites.size(), 1u);
  EXPECT_EQ(twin_cites[0], "Doe" + std::string(20000, '+') + "; Doe" + std::string(20000, '+'));
  struct Case {
    const char* style;
    Texts expected;
  } cases[] = {
      {"modern-language-association", {"(Doe, Alpha; Doe, Beta; Roe)"}},
      {"chicago-notes",
       {"John Doe, Alpha, 1st ed., 2000.", "John Doe, Beta, 1st ed., 2000.", "Doe, Alpha.",
        "Rita Roe, Gamma, 3rd ed., 2000."}},
      {"modern-humanities-research-association-notes",
       {"John Doe, Alpha, 1st edn, 2000.", "John Doe, Beta, 1st edn, 2000.", "Doe, Alpha.",
        "Rita Roe, Gamma, 3rd edn, 2000."}},
  };
  for (auto& c : cases) {
    auto style = BuiltinStyle::by_name(c.style);
    ASSERT_TRUE(style) << c.style;
    std::string citations = c.expected.size() == 1 ? R"([[{"id": "a"}, {"id": "b"}, {"id": "r"}]])"
                                                   : R"([[{"id": "a", "note": 1}], [{"id": "b", "note": 2}],
                                                         [{"id": "a", "note": 3}], [{"id": "r", "note": 4}]])";
    auto out = render(std::string(style->text()), items, citations).cites;
    EXPECT_EQ(out, c.expected) << c.style;
  }
}

// The layout's suffix closes the entry's last block, inside it.
TEST(Display, TheLayoutSuffixEndsTheLastBlock) {
  auto out = render(csl("<citation><layout><text value=\"x\"/></layout></citation><bibliography><layout "
                        "suffix=\".\"><text variable=\"title\" display=\"block\"/><text variable=\"publisher\" "
                        "display=\"indent\"/></layout></bibliography>"),
                    R"([{"id": "a", "title": "T", "publisher": "P"}])", R"([[{"id": "a"}]])", true);
  EXPECT_NE(out.bib_html.find("<div class=\"csl-indent\">P.</div></div>"), std::string::npos) << out.bib_html;
}

// The disambiguate condition is tried before year suffixes: the text it
// adds tells cites apart, and only cites still alike take a suffix.
TEST(Disambiguation, TheConditionComesBeforeYearSuffixes) {
  const std::string items = R"([
    {"id": "a", "title": "A", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2000]]}},
    {"id": "b", "title": "B", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2000]]}},
    {"id": "c", "title": "B", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2000]]}}])";
  auto out = render(csl("<citation disambiguate-add-year-suffix=\"true\"><layout delimiter=\"; \"><group "
                        "delimiter=\", \"><group delimiter=\" \"><names variable=\"author\"/><date "
                        "variable=\"issued\"><date-part name=\"year\"/></date></group><choose><if "
                        "disambiguate=\"true\"><text variable=\"title\"/></if></choose></group></layout></citation>"),
                    items, R"([[{"id": "a"}, {"id": "b"}, {"id": "c"}]])");
  EXPECT_EQ(out.cites, Texts{"Doe 2000, A; Doe 2000a, B; Doe 2000b, B"});
}

// Cites told apart by added names or expanded given names show that
// detail in their bibliography entries too, where the entries' own form
// would hide it; an entry that already shows it is left as it is, and
// entries whose cites needed no names keep their own form.
TEST(Disambiguation, DetailThatTellsCitesApartShowsInTheBibliography) {
  const std::string items = R"([
    {"id": "a", "author": [{"family": "Doe", "given": "John"}, {"family": "Roe", "given": "Rick"}, {"family": "Poe", "given": "Paul"}], "issued": {"date-parts": [[2000]]}},
    {"id": "b", "author": [{"family": "Doe", "given": "John"}, {"family": "Roe", "given": "Ron"}, {"family": "Koe", "given": "Kim"}], "issued": {"date-parts": [[2000]]}},
    {"id": "c", "author": [{"family": "Doe", "given": "John"}, {"family": "Zoe", "given": "Zed"}, {"family": "Moe", "given": "Max"}], "issued": {"date-parts": [[2000]]}},
    {"id": "d", "author": [{"family": "Ash", "given": "Ann"}, {"family": "Roe", "given": "Rick"}, {"family": "Poe", "given": "Paul"}], "issued": {"date-parts": [[2001]]}}])";
  struct Case {
    std::string bib_names;
    Texts cites, entries;
  } cases[] = {
      // The entries would show one name each: the second name and its
      // full given name come in where the cites needed them.
      {"et-al-min=\"3\" et-al-use-first=\"1\"",
       {"Doe, Rick Roe, et al. 2000; Doe, Ron Roe, et al. 2000; Doe, Zoe, et al. 2000; Ash et al. 2001"},
       {"Ash, A., et al.", "Doe, J., Roe, Rick, et al.", "Doe, J., Roe, Ron, et al.", "Doe, J., Zoe, Z., et al."}},
      // Two names are shown already: no third one comes in.
      {"et-al-min=\"3\" et-al-use-first=\"2\"",
       {"Doe, Rick Roe, et al. 2000; Doe, Ron Roe, et al. 2000; Doe, Zoe, et al. 2000; Ash et al. 2001"},
       {"Ash, A., Roe, R., et al.", "Doe, J., Roe, Rick, et al.", "Doe, J., Roe, Ron, et al.",
        "Doe, J., Zoe, Z., et al."}},
  };
  for (auto& c : cases) {
    auto out = render(csl("<citation disambiguate-add-names=\"true\" disambiguate-add-givenname=\"true\" "
                          "et-al-min=\"3\" et-al-use-first=\"1\"><layout delimiter=\"; \"><group delimiter=\" \">"
                          "<names variable=\"author\"><name form=\"short\" initialize-with=\". \"/></names><date "
                          "variable=\"issued\"><date-part name=\"year\"/></date></group></layout></citation>"
                          "<bibliography " +
                          c.bib_names +
                          "><sort><key variable=\"author\"/></sort><layout>"
                          "<names variable=\"author\"><name name-as-sort-order=\"all\" initialize-with=\". \" "
                          "delimiter=\", \" delimiter-precedes-et-al=\"always\"/></names></layout></bibliography>"),
                      items, R"([[{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d"}]])");
    EXPECT_EQ(out.cites, c.cites) << c.bib_names;
    EXPECT_EQ(out.entries, c.entries) << c.bib_names;
  }
}

// Later cites are disambiguated in the form they take: short subsequent
// cites that read alike are told apart by given names or year suffixes
// though the first cites differ, and the note they point back to is no
// detail of the entry that would tell them apart.
TEST(Disambiguation, SubsequentCitesInTheFormTheyTake) {
  const std::string items = R"([
    {"id": "a", "title": "Alpha", "author": [{"family": "Doe", "given": "John"}], "issued": {"date-parts": [[2000]]}},
    {"id": "b", "title": "Beta", "author": [{"family": "Doe", "given": "Jane"}], "issued": {"date-parts": [[2000]]}}])";
  const std::string citations = R"([[{"id": "a", "note": 1}], [{"id": "b", "note": 2}], [{"id": "a", "note": 3}],
                                     [{"id": "b", "note": 4}]])";
  auto style = [](const std::string& attrs) {
    return csl("<citation " + attrs +
                   "><layout><choose><if position=\"subsequent\"><group delimiter=\", \"><group "
                   "delimiter=\" \"><names variable=\"author\"><name form=\"short\"/></names><date variable=\"issued\">"
                   "<date-part name=\"year\"/></date></group><text variable=\"first-reference-note-number\" "
                   "prefix=\"supra note \"/></group></if><else><group delimiter=\", \"><names variable=\"author\"/>"
                   "<text variable=\"title\"/><date variable=\"issued\"><date-part name=\"year\"/></date></group>"
                   "</else></choose></layout></citation>",
               "class=\"note\"");
  };
  struct Case {
    std::string attrs;
    Texts cites;
  } cases[] = {
      {"disambiguate-add-givenname=\"true\"",
       {"John Doe, Alpha, 2000", "Jane Doe, Beta, 2000", "John Doe 2000, supra note 1", "Jane Doe 2000, supra note 2"}},
      {"disambiguate-add-year-suffix=\"true\"",
       {"John Doe, Alpha, 2000a", "Jane Doe, Beta, 2000b", "Doe 2000a, supra note 1", "Doe 2000b, supra note 2"}},
  };
  for (auto& c : cases) EXPECT_EQ(render(style(c.attrs), items, citations).cites, c.cites) << c.attrs;
}

// The year suffix follows the first year a cite or an entry renders, unless
// the layout renders the year-suffix variable itself: then it stands only
// there, and the other scope (citation or bibliography) shows it only where
// its own layout renders it too. An undated cite shows its suffix beside the
// no-date term that stands for its year.
TEST(Disambiguation, YearSuffixesWhereTheLayoutsPutThem) {
  const std::string items = R"([
    {"id": "a", "title": "A", "author": [{"family": "Doe"}]},
    {"id": "b", "title": "B", "author": [{"family": "Doe"}]},
    {"id": "c", "title": "C", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2000]]}},
    {"id": "d", "title": "D", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2000]]}}])";
  const std::string year = "<date variable=\"issued\"><date-part name=\"year\"/></date>";
  const std::string nd = "<text term=\"no date\" form=\"short\"/>";
  auto dated = [&](const std::string& yes, const std::string& no) {
    return "<choose><if variable=\"issued\">" + yes + "</if><else>" + no + "</else></choose>";
  };
  const std::string undated_suffix = dated(year, nd + "<text variable=\"year-suffix\" prefix=\"-\"/>");
  struct Case {
    std::string what, cite, entry;
    Texts cites, entries;
  } cases[] = {
      {"the suffix beside the no-date term only: dated cites take it after the year",
       undated_suffix,
       undated_suffix,
       {"Doe n.d.-a; Doe n.d.-b; Doe 2000a; Doe 2000b"},
       {"Doe n.d.-a. A", "Doe n.d.-b. B", "Doe 2000a. C", "Doe 2000b. D"}},
      {"the suffix rendered in citations only",
       dated(year + "<text variable=\"year-suffix\"/>", nd),
       year,
       {"Doe n.d.-a; Doe n.d.-b; Doe 2000a; Doe 2000b"},
       {"Doe. A", "Doe. B", "Doe 2000. C", "Doe 2000. D"}},
      {"the suffix rendered in entries only",
       year,
       "<choose><if variable=\"issued\">" + year + "<text variable=\"year-suffix\" prefix=\"/\"/></if></choose>",
       {"Doe; Doe; Doe 2000; Doe 2000"},
       {"Doe. A", "Doe. B", "Doe 2000/a. C", "Doe 2000/b. D"}},
      {"the suffix after the first year of a macro rendered twice",
       "<text macro=\"y\"/><text macro=\"y\" prefix=\" (\" suffix=\")\"/>",
       "<group><text macro=\"y\"/></group>",
       {"Doe; Doe; Doe 2000a (2000); Doe 2000b (2000)"},
       {"Doe. A", "Doe. B", "Doe 2000a. C", "Doe 2000b. D"}},
  };
  for (auto& c : cases) {
    auto out = render(csl("<macro name=\"y\">" + year +
                          "</macro><citation disambiguate-add-year-suffix=\"true\">"
                          "<layout delimiter=\"; \"><group delimiter=\" \"><names variable=\"author\"/><group>" +
                          c.cite +
                          "</group></group></layout></citation><bibliography><layout><group delimiter=\". \"><group "
                          "delimiter=\" \"><names variable=\"author\"/><group>" +
                          c.entry + "</group></group><text variable=\"title\"/></group></layout></bibliography>"),
                      items, R"([[{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d"}]])");
    EXPECT_EQ(out.cites, c.cites) << c.what;
    EXPECT_EQ(out.entries, c.entries) << c.what;
  }
}

// The year form of a cite shows the suffix as the cite does: beside the
// no-date term as the layout joins them.
TEST(Disambiguation, TheYearFormShowsTheSuffixAsTheCiteDoes) {
  const std::string items = R"([
    {"id": "a", "author": [{"family": "Doe"}]}, {"id": "b", "author": [{"family": "Doe"}]},
    {"id": "c", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2000]]}},
    {"id": "d", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2000]]}}])";
  auto out =
      render(csl("<citation disambiguate-add-year-suffix=\"true\"><layout><group delimiter=\" \"><names "
                 "variable=\"author\"/><choose><if variable=\"issued\"><group><date variable=\"issued\"><date-part "
                 "name=\"year\"/></date><text variable=\"year-suffix\"/></group></if><else><group><text "
                 "term=\"no date\" form=\"short\"/><text variable=\"year-suffix\" prefix=\"-\"/></group>"
                 "</else></choose></group>"
                 "</layout></citation>"),
             items,
             R"([[{"id": "a", "purpose": "year"}], [{"id": "b", "purpose": "year"}],
                        [{"id": "c", "purpose": "year"}], [{"id": "d"}]])");
  EXPECT_EQ(out.cites, (Texts{"n.d.-a", "n.d.-b", "2000a", "Doe 2000b"}));
}

// Undated works of one author in the archived author-date Chicago style:
// the suffix stands beside the no-date term, in the cites and in the
// entries, so that each cite finds its entry.
TEST(Disambiguation, UndatedWorksOfOneAuthorTakeSuffixes) {
  auto chicago = BuiltinStyle::by_name("chicago-author-date");
  ASSERT_TRUE(chicago);
  const std::string items = R"([
    {"id": "a", "type": "book", "author": [{"family": "Roe", "given": "Rick"}], "title": "Alpha"},
    {"id": "b", "type": "book", "author": [{"family": "Roe", "given": "Rick"}], "title": "Beta"}])";
  auto out = render(std::string(chicago->text()), items, R"([[{"id": "a"}, {"id": "b"}]])");
  EXPECT_EQ(out.cites, Texts{"(Roe, n.d.-a, n.d.-b)"});
  EXPECT_EQ(out.entries, (Texts{"Roe, Rick. n.d.-a. Alpha.", "———. n.d.-b. Beta."}));
}

// Cites that subsequent cites shorten alike share one run of suffixes,
// though their first cites fall into two sets that would each start at "a";
// past "z" the letters go on as "aa", "ab".
TEST(Disambiguation, YearSuffixesRunAcrossTheSetsOfEveryForm) {
  const std::string items = R"([
    {"id": "a", "author": [{"family": "Doe"}, {"family": "Roe"}, {"family": "Poe"}], "issued": {"date-parts": [[2000]]}},
    {"id": "b", "author": [{"family": "Doe"}, {"family": "Roe"}, {"family": "Moe"}], "issued": {"date-parts": [[2000]]}},
    {"id": "c", "author": [{"family": "Doe"}, {"family": "Zoe"}], "issued": {"date-parts": [[2000]]}},
    {"id": "d", "author": [{"family": "Doe"}, {"family": "Zoe"}], "issued": {"date-parts": [[2000]]}}])";
  auto style = [](const std::string& attrs) {
    return csl("<citation disambiguate-add-year-suffix=\"true\" " + attrs +
               "><layout delimiter=\"; \"><group "
               "delimiter=\" \"><names variable=\"author\"><name form=\"short\" and=\"symbol\"/></names><date "
               "variable=\"issued\"><date-part name=\"year\"/></date></group></layout></citation>");
  };
  auto out = render(style("et-al-min=\"3\" et-al-use-first=\"1\" et-al-subsequent-min=\"2\" "
                          "et-al-subsequent-use-first=\"1\""),
                    items,
                    R"([[{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d"}],
                        [{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d"}]])");
  EXPECT_EQ(out.cites, (Texts{"Doe et al. 2000a; Doe et al. 2000b; Doe & Zoe 2000c; Doe & Zoe 2000d",
                              "Doe et al. 2000a; Doe et al. 2000b; Doe et al. 2000c; Doe et al. 2000d"}));
  std::string many = "[", cited = "[[";
  for (int k = 0; k < 28; k++) {
    std::string id = "\"i" + std::to_string(k) + "\"";
    many += std::string(k ? ", " : "") + "{\"id\": " + id +
            ", \"author\": [{\"family\": \"Doe\"}], \"issued\": {\"date-parts\": [[2000]]}}";
    cited += std::string(k ? ", " : "") + "{\"id\": " + id + "}";
  }
  auto letters = render(style(""), many + "]", cited + "]]").cites;
  ASSERT_EQ(letters.size(), 1u);
  EXPECT_NE(letters[0].find("Doe 2000y; Doe 2000z; Doe 2000aa; Doe 2000ab"), std::string::npos) << letters[0];
}

// Collapsing runs together the suffixes that cites show: those beside the
// no-date term as those after a year.
TEST(Disambiguation, CollapsingJoinsTheSuffixesCitesShow) {
  const std::string items = R"([
    {"id": "a", "author": [{"family": "Doe"}]}, {"id": "b", "author": [{"family": "Doe"}]},
    {"id": "c", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2000]]}},
    {"id": "d", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2000]]}}])";
  auto out = render(csl("<citation disambiguate-add-year-suffix=\"true\" collapse=\"year-suffix\" "
                        "year-suffix-delimiter=\",\"><layout delimiter=\"; \"><group delimiter=\" \"><names "
                        "variable=\"author\"/><choose><if variable=\"issued\"><date variable=\"issued\"><date-part "
                        "name=\"year\"/></date></if><else><text term=\"no date\" form=\"short\"/></else></choose>"
                        "</group></layout></citation>"),
                    items, R"([[{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d"}]])");
  EXPECT_EQ(out.cites, Texts{"Doe n.d.-a,b; 2000a,b"});
}

// The branch a choose takes is no delimiting element of its own: the
// enclosing group's delimiter stands between the pieces of the branch, of a
// choose within it, and their neighbours, but not inside a macro's output.
TEST(Choose, TheBranchTakenIsDelimitedByTheEnclosingElement) {
  const std::string style =
      csl("<macro name=\"m\"><text value=\"M1\"/><text value=\"M2\"/></macro><citation><layout delimiter=\"; \">"
          "<group delimiter=\", \"><text value=\"A\"/><choose><if type=\"book\"><text variable=\"title\"/><choose>"
          "<if variable=\"publisher\"><text variable=\"publisher\"/><text value=\"P\"/></if></choose></if><else>"
          "<text value=\"E1\"/><text value=\"E2\"/></else></choose><text macro=\"m\"/></group></layout></citation>");
  auto out = render(style,
                    R"([{"id": "a", "type": "book", "title": "T", "publisher": "Pub"}, {"id": "b", "type": "book"},
                        {"id": "c", "type": "article"}])",
                    R"([[{"id": "a"}], [{"id": "b"}], [{"id": "c"}]])");
  EXPECT_EQ(out.cites, (Texts{"A, T, Pub, P, M1M2", "A, M1M2", "A, E1, E2, M1M2"}));
}

// Each term comes from the first source that has it: in-style locales for
// the chosen dialect, for its language, and without a language, then the
// locale files of the dialect, of its language's primary dialect, and of
// American English. A language alone chooses its primary dialect.
TEST(Locales, TermsFallBackThroughTheStyleAndTheLocaleFiles) {
  struct Case {
    const char* locale;
    const char* in_style;
    const char* term;
    const char* expected;
  } cases[] = {
      // The Swiss file lacks the term; the German one has it.
      {"de-CH", "", "collection-editor", "Reihenherausgeber"},
      {"de",
       "<locale xml:lang=\"de\"><terms><term name=\"editor\">de</term></terms></locale>"
       "<locale xml:lang=\"de-DE\"><terms><term name=\"editor\">de-DE</term></terms></locale>",
       "editor", "de-DE"},
      {"de-AT",
       "<locale><terms><term name=\"editor\">none</term></terms></locale>"
       "<locale xml:lang=\"de\"><terms><term name=\"editor\">de</term></terms></locale>",
       "editor", "de"},
      {"de-AT", "<locale xml:lang=\"de-DE\"><terms><term name=\"editor\">de-DE</term></terms></locale>", "editor",
       "Herausgeber"},
  };
  for (auto& k : cases) {
    auto out =
        render(csl(std::string(k.in_style) + "<citation><layout><text term=\"" + k.term + "\"/></layout></citation>",
                   std::string("default-locale=\"") + k.locale + "\""),
               R"([{"id": "a"}])", R"([[{"id": "a"}]])");
    EXPECT_EQ(out.cites, Texts{k.expected}) << k.locale << " " << k.in_style;
  }
}

// A localized date format carries the formatting and text case set on its
// own cs:date; a style that overrides one formatting attribute of a part
// keeps the locale's others.
TEST(Dates, LocalizedFormatsKeepTheirFormattingUnderTheStylesOverrides) {
  const std::string locale =
      "<locale><date form=\"text\" font-style=\"italic\" text-case=\"uppercase\"><date-part name=\"month\" "
      "suffix=\" \" font-weight=\"bold\"/><date-part name=\"year\"/></date></locale>";
  const std::string items = R"([{"id": "a", "issued": {"date-parts": [[2005, 1, 15]]}}])";
  auto cite = [&](const std::string& date) {
    return render(csl(locale + "<citation><layout>" + date + "</layout></citation>"), items, R"([[{"id": "a"}]])", true)
        .cites;
  };
  EXPECT_EQ(cite("<date variable=\"issued\" form=\"text\"/>"), Texts{"<i><b>JANUARY</b> 2005</i>"});
  EXPECT_EQ(cite("<date variable=\"issued\" form=\"text\" text-case=\"lowercase\"><date-part name=\"month\" "
                 "font-variant=\"small-caps\"/></date>"),
            Texts{"<i><b><span style=\"font-variant:small-caps;\">january</span></b> 2005</i>"});
}

// A range open at its end is a range: it follows the single date of its
// start, and the closed ranges from that start, as a variable and as a
// macro's key.
// A season given beside the date parts, as a number or by its name in
// either case, shows through the locale's season term.
TEST(Dates, SeasonsByNumberOrName) {
  const std::string items = R"([
    {"id": "a", "issued": {"date-parts": [[2001]], "season": 2}},
    {"id": "b", "issued": {"date-parts": [[2001]], "season": "winter"}},
    {"id": "c", "issued": {"date-parts": [[2001]], "season": "Winter"}},
    {"id": "d", "issued": {"date-parts": [[2001]], "season": "Yule"}}])";
  auto out = render(csl("<citation><layout delimiter=\"; \"><date variable=\"issued\"><date-part name=\"month\" "
                        "suffix=\" \"/><date-part name=\"year\"/></date></layout></citation>"),
                    items, R"([[{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d"}]])");
  EXPECT_EQ(out.cites, Texts{"Summer 2001; Winter 2001; Winter 2001; 2001"});
}

TEST(Dates, OpenRangesSortAfterTheDatesTheyStartWith) {
  const std::string items = R"([
    {"id": "a", "title": "Alpha", "issued": {"date-parts": [[1987], [0]]}},
    {"id": "b", "title": "Beta", "issued": {"date-parts": [[1987], [1990]]}},
    {"id": "c", "title": "Gamma", "issued": {"date-parts": [[1987]]}},
    {"id": "d", "title": "Delta", "issued": {"date-parts": [[1988]]}}])";
  const Texts order = {"Gamma", "Beta", "Alpha", "Delta"};
  EXPECT_EQ(sorted_titles("<date variable=\"issued\"><date-part name=\"year\"/></date>", items), order);
  EXPECT_EQ(render(csl("<citation><layout><text value=\"x\"/></layout></citation><bibliography><sort><key "
                       "variable=\"issued\"/></sort><layout><text variable=\"title\"/></layout></bibliography>"),
                   items)
                .entries,
            order);
}

// Years of one to four digits and years before the common era, as a YAML
// bibliography writes them: the "ad" term follows a year of fewer than four
// digits and the "bc" term a negative year, in every form of a date; the
// short form keeps a year before 1000 whole; works before the common era
// sort before those after it.
TEST(Dates, YearsBeforeOneThousandAndBeforeTheCommonEra) {
  const std::string yaml =
      "aristotle:\n  type: book\n  title: Politics\n  author: Aristotle\n  issued: -350\n  publisher: P\n"
      "bede:\n  type: book\n  title: History\n  author: Bede\n  issued: 731-05\n  publisher: P\n"
      "sei:\n  type: book\n  title: Pillow Book\n  author: Sei, Shonagon\n  issued: {date-parts: [[1002]]}\n"
      "  publisher: P\n"
      "ovid:\n  type: book\n  title: Tristia\n  author: Ovid\n  issued: -8/17\n  publisher: P\n"
      "rome:\n  type: book\n  title: Annals\n  author: Ennius\n  issued: {date-parts: [[-200], [-169]]}\n"
      "  publisher: P\n"
      "four:\n  type: book\n  title: Four\n  author: Tacitus\n  issued: 98\n  publisher: P\n";
  const std::vector<std::vector<std::string>> cites = {{"aristotle"}, {"bede"}, {"ovid"}, {"rome"}, {"four"}};
  struct Case {
    const char* style;
    Texts cites;
  } cases[] = {
      // The style's own era terms.
      {"apa",
       {"(Aristotle, 350 B.C.E.)", "(Bede, 731 C.E.)", "(Ovid, 8 B.C.E.–17 C.E.)", "(Ennius, 200 B.C.E.–169 B.C.E.)",
        "(Tacitus, 98 C.E.)"}},
      {"ieee", {"[1]", "[2]", "[3]", "[4]", "[5]"}},
      {"chicago-notes",
       {"Aristotle, Politics (P, 350BC).", "Bede, History (P, 731AD).", "Ovid, Tristia (P, 8BC–17AD).",
        "Ennius, Annals (P, 200BC–169BC).", "Tacitus, Four (P, 98AD)."}},
  };
  for (const auto& c : cases) EXPECT_EQ(render_yaml(c.style, yaml, cites).cites, c.cites) << c.style;
  // A label takes the year as the short form reads it: the year of a work
  // before 1000 whole, with its era, where two digits would give 350 BC,
  // 950 and 1950 one label; of later years, the two digits.
  EXPECT_EQ(render_yaml("alphanumeric", yaml, cites).cites,
            (Texts{"[Ari350BC]", "[Bed731AD]", "[Ovi8BC]", "[Enn200BC]", "[Tac98AD]"}));
  for (int64_t year : {-1000, -99, -1, 1, 9, 99, 999, 1000, 1002, 1950, 2009, 12345}) {
    std::string entry = "y:\n  type: book\n  title: T\n  author: Aristotle\n  issued: {date-parts: [[" +
                        std::to_string(year) + "]]}\n";
    std::string digits = std::to_string(year < 0 ? -year : year);
    std::string expected = year < 0      ? digits + "BC"
                           : year < 1000 ? digits + "AD"
                                         : digits.substr(digits.size() - 2);
    EXPECT_EQ(render_yaml("alphanumeric", entry, {{"y"}}).cites, Texts{"[Ari" + expected + "]"}) << year;
  }
  EXPECT_EQ(render_yaml("ieee", yaml, cites).entries,
            (Texts{"[1]Aristotle, Politics. P, 350BC.", "[2]Bede, History. P, 731AD.", "[3]Ovid, Tristia. P, 8BC–17AD.",
                   "[4]Ennius, Annals. P, 200BC–169BC.", "[5]Tacitus, Four. P, 98AD."}));

  // Each form of a date, in a style of its own sorted by date.
  const std::string forms = yaml + "modern:\n  type: book\n  title: Modern\n  issued: 1950-05\n";
  auto style_of = [](const std::string& date) {
    auto parsed =
        parse_style(csl("<citation><layout><text value=\"x\"/></layout></citation><bibliography><sort><key "
                        "variable=\"issued\"/></sort><layout>" +
                        date + "</layout></bibliography>"));
    EXPECT_TRUE(std::holds_alternative<Style>(parsed)) << date;
    return std::get<Style>(std::move(parsed));
  };
  struct Form {
    const char* date;
    Texts entries;
  } form_cases[] = {
      {"<date variable=\"issued\"><date-part name=\"year\"/></date>",
       {"350BC", "200BC–169BC", "8BC–17AD", "98AD", "731AD", "1002", "1950"}},
      {"<date variable=\"issued\"><date-part name=\"year\" form=\"short\"/></date>",
       {"350BC", "200BC–169BC", "8BC–17AD", "98AD", "731AD", "02", "50"}},
      {"<date variable=\"issued\" form=\"numeric\" date-parts=\"year-month\"/>",
       {"350BC", "200BC–169BC", "8BC–17AD", "98AD", "05/731AD", "1002", "05/1950"}},
      {"<date variable=\"issued\" form=\"text\"/>",
       {"350BC", "200BC–169BC", "8BC–17AD", "98AD", "May 731AD", "1002", "May 1950"}},
  };
  for (const auto& f : form_cases) {
    Style style = style_of(f.date);
    EXPECT_EQ(render_yaml(style, forms, {{"aristotle", "bede", "sei", "ovid", "rome", "four", "modern"}}).entries,
              f.entries)
        << f.date;
  }
}

// In every built-in style: a work of 350 BC and one of 950, by authors
// written as texts with generational suffixes, are cited and listed with
// their years whole and no minus sign, and the suffix never stands in for
// the family name.
TEST(Dates, EveryStyleShowsEarlyYearsAndSuffixedNamesWhole) {
  const std::string yaml =
      "aristotle:\n  type: book\n  title: Politics\n  author: John Aristotle IV\n  issued: -350\n"
      "  publisher: P\n"
      "bede:\n  type: book\n  title: History\n  author: Sammy Bede Jr\n  issued: 950\n  publisher: P\n";
  // Styles that by design print no date for a book.
  const std::set<std::string> undated_books = {"future-science"};
  for (const BuiltinStyle& builtin : BuiltinStyle::all()) {
    std::string name(builtin.names()[0]);
    auto out = render_yaml(builtin.style(), yaml, {{"aristotle"}, {"bede"}});
    std::string all;
    for (const auto& t : out.cites) all += t + "\n";
    for (const auto& t : out.entries) all += t + "\n";
    // Some styles set family names in capitals.
    std::string folded;
    for (char ch : all) folded += char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(out.entries.size(), 2u) << name;
    EXPECT_EQ(all.find("-350"), std::string::npos) << name << "\n" << all;
    if (!undated_books.count(name)) {
      EXPECT_NE(all.find("350"), std::string::npos) << name << "\n" << all;
      EXPECT_NE(all.find("950"), std::string::npos) << name << "\n" << all;
    }
    EXPECT_NE(folded.find("aristotle"), std::string::npos) << name << "\n" << all;
    EXPECT_NE(folded.find("bede"), std::string::npos) << name << "\n" << all;
    for (const char* wrong : {"iv, j", "jr, s", "iv j", "jr s"})
      EXPECT_EQ(folded.find(wrong), std::string::npos) << name << "\n" << all;
  }
}

// Subsequent-author-substitute under each rule: the whole list where all
// names match the entry before, each name of a list that matches whole,
// each name that matches from the first on, or only the first of these.
TEST(Bibliography, SubsequentAuthorSubstituteUnderEachRule) {
  auto authors = [](std::initializer_list<const char*> names) {
    std::string out = "[";
    for (const char* n : names) out += std::string(out.size() > 1 ? ", " : "") + "{\"family\": \"" + n + "\"}";
    return out + "]";
  };
  std::string items = "[";
  int year = 1999;
  for (auto list :
       {authors({"Doe"}), authors({"Doe"}), authors({"Doe", "Johnson", "Williams"}), authors({"Doe", "Smith"}),
        authors({"Doe", "Stevens", "Miller"}), authors({"Doe", "Stevens", "Miller"}),
        authors({"Doe", "Williams", "A", "B"}), authors({"Doe", "Williams", "C", "D"})}) {
    items += std::string(items.size() > 1 ? ", " : "") + "{\"id\": \"" + std::to_string(year) +
             "\", \"author\": " + list + ", \"issued\": {\"date-parts\": [[" + std::to_string(year) + "]]}}";
    year++;
  }
  items += "]";
  const std::string layout =
      "<names variable=\"author\" suffix=\".\"><name form=\"short\" and=\"symbol\" delimiter-precedes-last=\"never\" "
      "delimiter-precedes-et-al=\"never\" et-al-min=\"4\" et-al-use-first=\"2\"/></names><date variable=\"issued\" "
      "prefix=\" \"><date-part name=\"year\"/></date>";
  struct Case {
    const char* rule;
    Texts entries;
  } cases[] = {
      {"complete-all",
       {"Doe. 1999", "---. 2000", "Doe, Johnson & Williams. 2001", "Doe & Smith. 2002", "Doe, Stevens & Miller. 2003",
        "---. 2004", "Doe, Williams et al. 2005", "---. 2006"}},
      {"complete-each",
       {"Doe. 1999", "---. 2000", "Doe, Johnson & Williams. 2001", "Doe & Smith. 2002", "Doe, Stevens & Miller. 2003",
        "---, --- & ---. 2004", "Doe, Williams et al. 2005", "---, --- et al. 2006"}},
      {"partial-each",
       {"Doe. 1999", "---. 2000", "---, Johnson & Williams. 2001", "--- & Smith. 2002", "---, Stevens & Miller. 2003",
        "---, --- & ---. 2004", "---, Williams et al. 2005", "---, --- et al. 2006"}},
      {"partial-first",
       {"Doe. 1999", "---. 2000", "---, Johnson & Williams. 2001", "--- & Smith. 2002", "---, Stevens & Miller. 2003",
        "---, Stevens & Miller. 2004", "---, Williams et al. 2005", "---, Williams et al. 2006"}},
  };
  for (auto& k : cases)
    EXPECT_EQ(bibliography(layout, items, "",
                           std::string("subsequent-author-substitute=\"---\" subsequent-author-substitute-rule=\"") +
                               k.rule + "\""),
              k.entries)
        << k.rule;
}

// What subsequent-author-substitute compares and replaces is the first name
// list: a label ("ed.") and the names of a further variable stay beside
// the substitute, editors that stand in for absent authors match the
// authors before them, and text that stands in for absent names counts as
// one name under every rule.
TEST(Bibliography, SubsequentAuthorSubstituteKeepsLabelsAndLaterNames) {
  const std::string items = R"([
    {"id": "1", "title": "T1", "author": [{"family": "Doe"}]},
    {"id": "2", "title": "T2", "editor": [{"family": "Doe"}]},
    {"id": "3", "title": "T3", "editor": [{"family": "Doe"}]},
    {"id": "4", "title": "T4", "author": [{"family": "Doe"}], "translator": [{"family": "Roe"}]},
    {"id": "5", "title": "T5", "author": [{"family": "Doe"}], "translator": [{"family": "Poe"}]},
    {"id": "6", "title": "T6", "editor": [{"family": "Doe"}, {"family": "Roe"}]},
    {"id": "7", "title": "T7", "editor": [{"family": "Doe"}, {"family": "Roe"}]},
    {"id": "8", "title": "T8", "container-title": "Times"},
    {"id": "9", "title": "T9", "container-title": "Times"}])";
  const std::string layout =
      "<names variable=\"author translator\" delimiter=\"; \"><name and=\"text\"/><label form=\"short\" "
      "prefix=\" (\" suffix=\")\"/><substitute><names variable=\"editor\"/><text variable=\"container-title\"/>"
      "</substitute></names><text variable=\"title\" prefix=\". \"/>";
  const Texts head = {"Doe. T1", "--- (ed.). T2", "--- (ed.). T3", "---; Roe (tran.). T4", "---; Poe (tran.). T5"};
  struct Case {
    const char* rule;
    Texts rest;
  } cases[] = {
      {"complete-all", {"Doe and Roe (eds.). T6", "--- (eds.). T7", "Times. T8", "---. T9"}},
      {"complete-each", {"Doe and Roe (eds.). T6", "--- and --- (eds.). T7", "Times. T8", "---. T9"}},
      {"partial-each", {"--- and Roe (eds.). T6", "--- and --- (eds.). T7", "Times. T8", "---. T9"}},
      {"partial-first", {"--- and Roe (eds.). T6", "--- and Roe (eds.). T7", "Times. T8", "---. T9"}},
  };
  for (auto& k : cases) {
    Texts expected = head;
    expected.insert(expected.end(), k.rest.begin(), k.rest.end());
    EXPECT_EQ(bibliography(layout, items, "",
                           std::string("subsequent-author-substitute=\"---\" subsequent-author-substitute-rule=\"") +
                               k.rule + "\""),
              expected)
        << k.rule;
  }
  // The last name after the ellipsis is a rendered name like the first.
  const std::string cut = R"([
    {"id": "1", "author": [{"family": "Doe"}, {"family": "Roe"}, {"family": "Poe"}, {"family": "Zoe"}]},
    {"id": "2", "author": [{"family": "Doe"}, {"family": "Moe"}, {"family": "Poe"}, {"family": "Zoe"}]}])";
  struct Last {
    const char* rule;
    const char* second;
  } lasts[] = {{"complete-all", "---"},
               {"complete-each", "---, \u2026 ---"},
               {"partial-each", "---, \u2026 ---"},
               {"partial-first", "---, \u2026 Zoe"}};
  for (auto& k : lasts)
    EXPECT_EQ(bibliography("<names variable=\"author\"><name et-al-min=\"4\" et-al-use-first=\"1\" "
                           "et-al-use-last=\"true\"/></names>",
                           cut, "",
                           std::string("subsequent-author-substitute=\"---\" subsequent-author-substitute-rule=\"") +
                               k.rule + "\""),
              (Texts{"Doe, \u2026 Zoe", k.second}))
        << k.rule;
}

// The affixes of a layout, in citations and in the bibliography alike,
// stand inside its formatting; those of the elements within it stay
// outside theirs.
TEST(Formatting, TheLayoutsAffixesStandInsideItsFormatting) {
  auto out =
      render(csl("<citation><layout font-style=\"italic\" prefix=\"(\" suffix=\")\"><text variable=\"title\"/>"
                 "</layout></citation><bibliography><layout font-weight=\"bold\" prefix=\"[\" suffix=\"]\"><text "
                 "variable=\"title\" font-style=\"italic\" prefix=\"&lt;\" suffix=\"&gt;\"/></layout></bibliography>"),
             R"([{"id": "a", "title": "T"}])", R"([[{"id": "a"}]])", true);
  EXPECT_EQ(out.cites, Texts{"<i>(T)</i>"});
  EXPECT_NE(out.bib_html.find("<div class=\"csl-entry\"><b>[&#60;<i>T</i>&#62;]</b></div>"), std::string::npos)
      << out.bib_html;
}

// Integer attributes collapse white space as their schema type does: every
// one of them reads " 3 " as 3, and a value that is no integer once its
// spaces are gone is still refused.
TEST(Parsing, IntegerAttributesCollapseWhiteSpace) {
  const std::string style = csl(
      "<citation et-al-min=\" 3\" et-al-use-first=\"3 \" et-al-subsequent-min=\" 2 \" "
      "et-al-subsequent-use-first=\"1 \" near-note-distance=\" 4 \"><layout delimiter=\"; \"><names "
      "variable=\"author\"><name et-al-use-first=\"1 \"/></names></layout></citation><bibliography "
      "line-spacing=\" 2\" entry-spacing=\"2 \"><sort><key variable=\"author\" names-min=\" 2 \" "
      "names-use-first=\" 1\"/></sort><layout><names variable=\"author\"/></layout></bibliography>");
  auto out = render(style, R"([{"id": "a", "author": [{"family": "One"}, {"family": "Two"}, {"family": "Three"}]}])",
                    R"([[{"id": "a"}], [{"id": "a"}]])");
  EXPECT_EQ(out.cites, (Texts{"One et al.", "One et al."}));
  EXPECT_EQ(out.line_spacing, 2);
  EXPECT_EQ(out.entry_spacing, 2);
  for (const char* bad : {"3 x", " ", "", "-1", "3.5", "x3"}) {
    auto parsed = parse_style(csl(std::string("<citation><layout><names variable=\"author\"><name et-al-min=\"") +
                                  bad + "\"/></names></layout></citation>"));
    auto* e = std::get_if<ParseError>(&parsed);
    ASSERT_NE(e, nullptr) << "'" << bad << "'";
    EXPECT_EQ(e->message, "bad value `" + std::string(bad) + "` of attribute `et-al-min` on `name`");
  }
}

}  // namespace
}  // namespace lanyx_csl
