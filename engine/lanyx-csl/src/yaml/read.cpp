// The YAML bibliography reader on libyaml's event parser, which keeps the
// position of every node for the errors.
#include <yaml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lanyx_csl/data.hpp"
#include "lanyx_csl/iso_date.hpp"
#include "lanyx_csl/yaml_bibliography.hpp"

namespace lanyx_csl::yaml {

namespace {

struct Node {
  enum Kind { Scalar, Seq, Map } kind = Scalar;
  std::string text;
  bool plain = false;  // a plain scalar (may be null or a number)
  size_t index = 0, line = 0, column = 0;
  size_t size = 1;  // nodes in this subtree
  std::vector<Node> items;
  // A map's key and value; a struct of its own rather than a pair, since a
  // pair of the still incomplete node does not compile with every library.
  struct Entry;
  std::vector<Entry> pairs;

  bool is_null() const {
    return kind == Scalar && plain &&
           (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL");
  }
};

struct Node::Entry {
  Node first, second;
};

struct Fail {
  Error error;
};

[[noreturn]] void fail_at(const Node& n, std::string message) {
  throw Fail{Error{std::move(message), true, n.index, n.line, n.column}};
}
[[noreturn]] void fail_mark(const yaml_mark_t& m, std::string message) {
  throw Fail{Error{std::move(message), true, m.index, m.line, m.column}};
}

struct Event {
  yaml_event_t e{};
  ~Event() { yaml_event_delete(&e); }
};

std::optional<std::string> anchor_of(const yaml_event_t& e) {
  const yaml_char_t* a = nullptr;
  if (e.type == YAML_SCALAR_EVENT) a = e.data.scalar.anchor;
  if (e.type == YAML_SEQUENCE_START_EVENT) a = e.data.sequence_start.anchor;
  if (e.type == YAML_MAPPING_START_EVENT) a = e.data.mapping_start.anchor;
  if (!a) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(a));
}

// The document as a tree; nothing for an empty stream.
std::optional<Node> build(std::string_view text) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  struct Guard {
    yaml_parser_t* p;
    ~Guard() { yaml_parser_delete(p); }
  } guard{&parser};
  static const unsigned char kNothing = 0;
  yaml_parser_set_input_string(&parser, text.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  struct Frame {
    Node node;
    std::optional<Node> key;
    std::optional<std::string> anchor;
  };
  std::vector<Frame> stack;
  std::map<std::string, std::shared_ptr<const Node>> anchors;
  std::optional<Node> root;
  size_t alias_nodes = 0;
  bool seen_document = false;

  auto place = [&](Node n) {
    if (stack.empty()) {
      root = std::move(n);
      return;
    }
    Frame& top = stack.back();
    top.node.size += n.size;
    if (top.node.kind == Node::Seq) {
      top.node.items.push_back(std::move(n));
    } else if (!top.key) {
      top.key = std::move(n);
    } else {
      top.node.pairs.push_back({std::move(*top.key), std::move(n)});
      top.key.reset();
    }
  };
  auto mark = [](Node& n, const yaml_mark_t& m) {
    n.index = m.index;
    n.line = m.line;
    n.column = m.column;
  };

  while (true) {
    Event ev;
    if (!yaml_parser_parse(&parser, &ev.e)) {
      std::string problem = parser.problem ? parser.problem : "unknown error";
      if (parser.context) problem = std::string(parser.context) + ", " + problem;
      fail_mark(parser.problem_mark, problem);
    }
    const yaml_event_t& e = ev.e;
    switch (e.type) {
      case YAML_STREAM_END_EVENT:
        return root;
      case YAML_DOCUMENT_START_EVENT:
        if (seen_document) fail_mark(e.start_mark, "a bibliography must be one YAML document");
        seen_document = true;
        continue;
      case YAML_ALIAS_EVENT: {
        std::string name(reinterpret_cast<const char*>(e.data.alias.anchor));
        auto it = anchors.find(name);
        if (it == anchors.end()) fail_mark(e.start_mark, "unknown alias `" + name + "`");
        alias_nodes += it->second->size;
        if (alias_nodes > kMaxAliasNodes) fail_mark(e.start_mark, "aliases expand to too many nodes");
        Node copy = *it->second;
        mark(copy, e.start_mark);
        place(std::move(copy));
        continue;
      }
      case YAML_SCALAR_EVENT: {
        Node n;
        mark(n, e.start_mark);
        n.text.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
        n.plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
        if (auto a = anchor_of(e)) anchors[*a] = std::make_shared<const Node>(n);
        place(std::move(n));
        continue;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        if (stack.size() >= kMaxDepth) fail_mark(e.start_mark, "nesting too deep");
        Frame f;
        f.node.kind = e.type == YAML_SEQUENCE_START_EVENT ? Node::Seq : Node::Map;
        mark(f.node, e.start_mark);
        f.anchor = anchor_of(e);
        stack.push_back(std::move(f));
        continue;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        Frame f = std::move(stack.back());
        stack.pop_back();
        if (f.anchor) anchors[*f.anchor] = std::make_shared<const Node>(f.node);
        place(std::move(f.node));
        continue;
      }
      default:
        continue;
    }
  }
}

// ---- The bibliography format.

constexpr std::array<std::string_view, 48> kOrdinaryVars = {"abstract",
                                                            "annote",
                                                            "archive",
                                                            "archive_collection",
                                                            "archive_location",
                                                            "archive-place",
                                                            "authority",
                                                            "call-number",
                                                            "citation-key",
                                                            "citation-label",
                                                            "collection-title",
                                                            "container-title",
                                                            "container-title-short",
                                                            "dimensions",
                                                            "division",
                                                            "DOI",
                                                            "event",
                                                            "event-title",
                                                            "event-place",
                                                            "genre",
                                                            "ISBN",
                                                            "ISSN",
                                                            "jurisdiction",
                                                            "keyword",
                                                            "language",
                                                            "license",
                                                            "medium",
                                                            "note",
                                                            "original-publisher",
                                                            "original-publisher-place",
                                                            "original-title",
                                                            "part-title",
                                                            "PMCID",
                                                            "PMID",
                                                            "publisher",
                                                            "publisher-place",
                                                            "references",
                                                            "reviewed-genre",
                                                            "reviewed-title",
                                                            "scale",
                                                            "source",
                                                            "status",
                                                            "title",
                                                            "title-short",
                                                            "URL",
                                                            "volume-title",
                                                            "year-suffix",
                                                            "citation-number"};

bool is_number_text(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin() + (s[0] == '-' ? 1 : 0), s.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         s != "-";
}

const Node& scalar(const Node& n, const char* what) {
  if (n.kind != Node::Scalar || n.is_null()) fail_at(n, std::string("expected ") + what);
  return n;
}

DataNode string_node(const std::string& s) {
  DataNode d;
  d.kind = DataNode::String;
  d.scalar = s;
  return d;
}

// What a name may be, for the errors that refuse anything else.
constexpr const char* kNameForms =
    "a text \"Family, Given\" or \"Given Family\", or a mapping of `family`, `given`, `dropping-particle`, "
    "`non-dropping-particle`, `suffix` and `literal`";

std::string trim_spaces(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return std::string(t);
}

bool starts_lower(std::string_view w) { return !w.empty() && std::islower(static_cast<unsigned char>(w[0])); }

// The generational suffixes a name written as one text may end with: "Jr"
// and "Sr", with or without the period, in any case, and the numerals II to
// X, in capitals or in small letters. Numerals in mixed case are left to
// the name: "Vi" and "Xi" are given and family names far more often than
// they are "VI" and "XI" misspelt. A numeral in small letters is a suffix
// only where the name reads so (see `name_text`).
bool is_suffix_word(std::string_view w) {
  std::string l;
  for (char c : w) l += char(std::tolower(static_cast<unsigned char>(c)));
  if (l == "jr" || l == "jr." || l == "sr" || l == "sr.") return true;
  static constexpr std::array<std::string_view, 9> kNumerals = {"ii", "iii", "iv", "v", "vi", "vii", "viii", "ix", "x"};
  if (std::find(kNumerals.begin(), kNumerals.end(), l) == kNumerals.end()) return false;
  bool upper = std::all_of(w.begin(), w.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  bool lower = std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  return upper || lower;
}

// A name written as one text. A last word that is a generational suffix
// (above), with or without a comma before it, is the suffix ("Sammy Davis
// Jr", "John Smith IV"), as long as a name stays before it; a numeral in
// small letters only after a comma or in a name in small letters
// throughout, since after capitalised words it is a word of the name. The numerals of
// one letter, V and X, are also initials and names ("Doe, Jane X",
// "Malcolm X"): they are the suffix only after a comma or after two words
// with no comma among them. Then
// "Family, Given" puts everything after the first comma in the given name,
// where a further comma starts the suffix ("King, Martin Luther, Jr.").
// "Given Family" takes as the family name everything after the last
// lower-case word, those lower-case words being its particles: they stay
// with a family name of one word ("Vincent van Gogh"), and are dropped
// before a family name of several, which carries its own ("Jean de La
// Fontaine" is "La Fontaine"). A name of lower-case words only ("bell
// hooks") is all family name. The data reader splits the particles and the
// suffix off as it does for every name.
DataNode name_text(const Node& n) {
  std::string text = trim_spaces(n.text);
  if (text.empty()) fail_at(n, std::string("expected a name: ") + kNameForms);
  DataNode d;
  d.kind = DataNode::Object;
  std::string suffix;
  if (size_t space = text.find_last_of(" ,"); space != std::string::npos && space > 0) {
    std::string_view word = std::string_view(text).substr(space + 1);
    std::string rest = trim_spaces(std::string_view(text).substr(0, space));
    bool comma_before = text[space] == ',' || (!rest.empty() && rest.back() == ',');
    if (!rest.empty() && rest.back() == ',') rest = trim_spaces(std::string_view(rest).substr(0, rest.size() - 1));
    bool one_letter = word.size() == 1;
    bool two_words = rest.find(',') == std::string::npos && rest.find(' ') != std::string::npos;
    // A numeral in small letters after capitalised words is a word of the
    // name ("Nguyen Van vi"): it is a suffix after a comma ("John Smith,
    // iii") or in a name written in small letters throughout.
    bool small_numeral = !word.empty() && std::islower(static_cast<unsigned char>(word[0])) &&
                         !word.starts_with("jr") && !word.starts_with("sr");
    bool capitalised = std::any_of(rest.begin(), rest.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    bool reads_as_suffix = !small_numeral || comma_before || !capitalised;
    if (is_suffix_word(word) && reads_as_suffix && !rest.empty() && rest.back() != ',' &&
        (!one_letter || comma_before || two_words)) {
      suffix = std::string(word);
      text = rest;
    }
  }
  auto with_suffix = [&]() {
    if (!suffix.empty()) d.fields.emplace_back("suffix", string_node(suffix));
    return d;
  };
  size_t comma = text.find(',');
  if (comma != std::string::npos) {
    std::string family = trim_spaces(std::string_view(text).substr(0, comma));
    std::string given = trim_spaces(std::string_view(text).substr(comma + 1));
    if (family.empty() && given.empty()) fail_at(n, std::string("expected a name: ") + kNameForms);
    if (!family.empty()) d.fields.emplace_back("family", string_node(family));
    if (!given.empty()) d.fields.emplace_back("given", string_node(given));
    return with_suffix();
  }
  std::vector<std::string> words;
  for (size_t i = 0; i < text.size();) {
    size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    if (j > i) words.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  auto join = [&](size_t from, size_t to) {
    std::string out;
    for (size_t k = from; k < to; k++) out += (out.empty() ? "" : " ") + words[k];
    return out;
  };
  // The family name starts after the last lower-case word before the last
  // word; the run of lower-case words ending there are the particles.
  // Particles before a family name of one word are part of it; before a
  // longer one they end the given name, where the data reader takes them as
  // dropping particles.
  size_t family = words.size(), particles = 0;
  for (size_t k = words.size() - 1; k-- > 0;)
    if (starts_lower(words[k])) {
      family = k + 1;
      particles = k;
      while (particles > 0 && starts_lower(words[particles - 1])) particles--;
      break;
    }
  size_t given_end;
  if (particles > 0) {
    given_end = words.size() - family > 1 ? family : particles;
  } else {
    // No given name before the particles: the last word and the lower-case
    // words before it.
    given_end = words.size() - 1;
    while (given_end > 0 && starts_lower(words[given_end - 1])) given_end--;
  }
  d.fields.emplace_back("family", string_node(join(given_end, words.size())));
  if (given_end > 0) d.fields.emplace_back("given", string_node(join(0, given_end)));
  return with_suffix();
}

DataNode name_node(const Node& n) {
  if (n.kind == Node::Scalar && !n.is_null()) return name_text(n);
  if (n.kind != Node::Map) fail_at(n, std::string("expected a name: ") + kNameForms);
  DataNode d;
  d.kind = DataNode::Object;
  static const std::array<std::string_view, 6> kParts = {
      "family", "given", "dropping-particle", "non-dropping-particle", "suffix", "literal"};
  for (const auto& [k, v] : n.pairs) {
    const std::string& key = scalar(k, "a name part").text;
    if (std::find(kParts.begin(), kParts.end(), key) == kParts.end()) fail_at(k, "unknown name part `" + key + "`");
    d.fields.emplace_back(key, string_node(scalar(v, "a string").text));
  }
  return d;
}

Date read_date(const Node& n) {
  if (n.kind == Node::Scalar) {
    auto d = parse_iso_date(scalar(n, "a date").text);
    if (auto* err = std::get_if<std::string>(&d)) fail_at(n, *err);
    return std::get<Date>(std::move(d));
  }
  if (n.kind != Node::Map) fail_at(n, "expected a date: a string or a mapping");
  Date d;
  for (const auto& [k, v] : n.pairs) {
    const std::string& key = scalar(k, "a date field").text;
    if (key == "date-parts") {
      if (v.kind != Node::Seq || v.items.empty() || v.items.size() > 2)
        fail_at(v, "expected one or two lists of year, month and day");
      std::vector<DateParts> ends;
      for (const Node& part : v.items) {
        if (part.kind != Node::Seq || part.items.empty() || part.items.size() > 3)
          fail_at(part, "expected a list of year, month and day");
        DateParts p;
        p.has_year = true;
        int64_t values[3] = {0, 0, 0};
        for (size_t i = 0; i < part.items.size(); ++i) {
          const std::string& t = scalar(part.items[i], "an integer").text;
          if (!is_number_text(t) || t.size() > 10) fail_at(part.items[i], "expected an integer");
          values[i] = std::stoll(t);
        }
        p.year = values[0];
        if (part.items.size() > 1) {
          int64_t m = values[1];
          if (!((m >= 1 && m <= 12) || (m >= 21 && m <= 24))) fail_at(part.items[1], "date out of range");
          p.month = int(m >= 21 ? m - 8 : m);
        }
        if (part.items.size() > 2) {
          if (p.month > 12 || values[2] < 1 || values[2] > 31) fail_at(part.items[2], "date out of range");
          p.day = int(values[2]);
        }
        ends.push_back(p);
      }
      d.start = ends[0];
      if (ends.size() > 1) d.end = ends[1];
    } else if (key == "season") {
      const std::string& t = scalar(v, "a season").text;
      if (t.size() != 1 || t[0] < '1' || t[0] > '4') fail_at(v, "expected a season from 1 to 4");
      d.season = t[0] - '0';
    } else if (key == "circa") {
      const std::string& t = scalar(v, "a boolean").text;
      if (t != "true" && t != "false") fail_at(v, "expected a boolean");
      d.circa = t == "true";
    } else if (key == "literal") {
      d.literal = scalar(v, "a string").text;
    } else {
      fail_at(k, "unknown date field `" + key + "`");
    }
  }
  return d;
}

Entry read_one(const Node& key, const Node& value) {
  const std::string& id = key.kind == Node::Scalar ? key.text : (fail_at(key, "expected a citation key"), key.text);
  if (value.kind != Node::Map) fail_at(value, "an entry must be a mapping from fields to values");
  DataNode object;
  object.kind = DataNode::Object;
  object.fields.emplace_back("id", string_node(id));
  std::string type = "document";
  std::vector<std::pair<std::string, Date>> dates;
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& [k, v] : value.pairs) {
    const std::string& field = scalar(k, "a field name").text;
    if (field == "type") {
      type = scalar(v, "an entry type").text;
      if (!is_item_type(type)) fail_at(v, "unknown entry type `" + type + "`");
      continue;
    }
    VarKind kind = variable_kind(field);
    bool ordinary = std::find(kOrdinaryVars.begin(), kOrdinaryVars.end(), field) != kOrdinaryVars.end();
    if (kind == VarKind::Ordinary && !ordinary) fail_at(k, "unknown field `" + field + "`");
    switch (kind) {
      case VarKind::Name: {
        // One name, or a list of them.
        if (v.kind != Node::Seq && (v.kind != Node::Scalar || v.is_null()) && v.kind != Node::Map)
          fail_at(v, std::string("expected a name or a list of names: ") + kNameForms);
        DataNode list;
        list.kind = DataNode::Array;
        if (v.kind == Node::Seq) {
          for (const Node& n : v.items) list.items.push_back(name_node(n));
        } else {
          list.items.push_back(name_node(v));
        }
        object.fields.emplace_back(field, std::move(list));
        break;
      }
      case VarKind::Date:
        dates.emplace_back(field, read_date(v));
        break;
      case VarKind::Number: {
        const Node& s = scalar(v, "a number or a string");
        if (s.plain && !is_number_text(s.text)) {
          // Plain text that is no integer is still a string ("12-14").
        }
        object.fields.emplace_back(field, string_node(s.text));
        break;
      }
      default:
        texts.emplace_back(field, scalar(v, "a string").text);
        break;
    }
  }
  object.fields.emplace_back("type", string_node(type));
  std::string error;
  auto e = read_entry(object, &error);
  if (!e) fail_at(value, error);
  for (auto& [field, text] : texts) {
    if (field == "language") {
      e->language = text;
      e->ordinary[field] = RichText::plain(text);
    } else {
      e->ordinary[field] = RichText::parse(text, true, true);
    }
  }
  for (auto& [field, date] : dates) e->dates[field] = std::move(date);
  return std::move(*e);
}

}  // namespace

std::variant<std::vector<Entry>, Error> read(std::string_view text) {
  try {
    std::optional<Node> root = build(text);
    std::vector<Entry> out;
    if (!root || root->is_null()) return out;
    if (root->kind != Node::Map) fail_at(*root, "bibliography must be a mapping from keys to entries");
    for (const auto& [k, v] : root->pairs) out.push_back(read_one(k, v));
    return out;
  } catch (const Fail& f) {
    return f.error;
  }
}

}  // namespace lanyx_csl::yaml
