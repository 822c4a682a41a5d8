// The pattern-driven methods of strings: search, replace, trim and split.
#include <fmt/format.h>

#include <functional>
#include <string>

#include "lanyx_library/foundations/ops.hpp"
#include "lanyx_library/foundations/regex.hpp"
#include "lanyx_library/foundations/str.hpp"
#include "lanyx_library/foundations/ty.hpp"

namespace lanyx_library::foundations {

HintedResult<StrPattern> pattern_from_value(const Value& v) {
  if (v.is(Kind::Str) || v.is(Kind::Symbol)) return StrPattern{Cast<Str>::from_value(v).value()};
  if (Regex::castable(v)) return StrPattern{Regex::from_value(v).value()};
  return pattern_input().error(v);
}

CastInfo pattern_input() { return CastInfo::type(types::kStr) + Regex::input(); }

HintedResult<std::optional<StrPattern>> optional_pattern_from_value(const Value& v) {
  if (v.is_none()) return std::optional<StrPattern>();
  if (v.is(Kind::Str) || v.is(Kind::Symbol) || Regex::castable(v)) return std::optional(pattern_from_value(v).value());
  return (pattern_input() + CastInfo::type(types::kNone)).error(v);
}

Value match_to_dict(size_t start, std::string_view text) {
  Dict d;
  d.insert(Str("start"), Value::integer(int64_t(start)));
  d.insert(Str("end"), Value::integer(int64_t(start + text.size())));
  d.insert(Str("text"), Value::str(Str(text)));
  d.insert(Str("captures"), Value::array(Array()));
  return Value::dict(std::move(d));
}

Value captures_to_dict(std::string_view text, const Captures& caps) {
  MatchSpan m = *caps[0];
  Dict d;
  d.insert(Str("start"), Value::integer(int64_t(m.start)));
  d.insert(Str("end"), Value::integer(int64_t(m.end)));
  d.insert(Str("text"), Value::str(Str(text.substr(m.start, m.end - m.start))));
  Array groups;
  groups.reserve(caps.size() - 1);
  for (size_t i = 1; i < caps.size(); ++i) {
    groups.push_back(caps[i] ? Value::str(Str(text.substr(caps[i]->start, caps[i]->end - caps[i]->start))) : Value());
  }
  d.insert(Str("captures"), Value::array(std::move(groups)));
  return Value::dict(std::move(d));
}

namespace str {

namespace {

// Non-overlapping occurrences of a literal text; the empty text occurs at
// every character boundary. `visit` returns false to stop.
void for_each_text(std::string_view s, std::string_view pat, const std::function<bool(size_t)>& visit) {
  if (pat.empty()) {
    size_t pos = 0;
    while (true) {
      if (!visit(pos)) return;
      if (pos >= s.size()) return;
      pos += char_len_at(s, pos);
    }
  }
  size_t pos = 0;
  while ((pos = s.find(pat, pos)) != std::string_view::npos) {
    if (!visit(pos)) return;
    pos += pat.size();
  }
}

// The non-overlapping matches of a pattern in order, each by its start, its
// end and the dict that describes it (made only when asked for). `visit`
// returns false to stop.
void for_each_match(std::string_view s, const StrPattern& p,
                    const std::function<bool(size_t, size_t, const std::function<Value()>&)>& visit) {
  if (p.is_text()) {
    std::string_view pat = p.text();
    for_each_text(s, pat, [&](size_t at) { return visit(at, at + pat.size(), [&] { return match_to_dict(at, pat); }); });
  } else {
    p.regex().for_each(s, [&](const Captures& caps) {
      return visit(caps[0]->start, caps[0]->end, [&] { return captures_to_dict(s, caps); });
    });
  }
}

}  // namespace

bool contains(const Str& s, const StrPattern& p) {
  if (p.is_text()) return s.view().find(p.text().view()) != std::string_view::npos;
  return p.regex().is_match(s);
}

bool starts_with(const Str& s, const StrPattern& p) {
  if (p.is_text()) return s.view().substr(0, p.text().size()) == p.text().view();
  auto m = p.regex().find_at(s, 0);
  return m && m->start == 0;
}

bool ends_with(const Str& s, const StrPattern& p) {
  std::string_view v = s.view();
  if (p.is_text()) {
    std::string_view t = p.text().view();
    return v.size() >= t.size() && v.substr(v.size() - t.size()) == t;
  }
  // Try every start left to right: a match reaching the end may overlap an
  // earlier one. The text is prepared once for all the attempts, and the
  // starts before the first match that can end at the end are skipped in one
  // pass: tried one by one, long matches that end elsewhere cost the square
  // of the text.
  RegexText text(v);
  auto earliest = p.regex().earliest_end_match(text);
  if (!earliest) return false;
  size_t from = *earliest;
  while (true) {
    auto m = p.regex().find_at(text, from);
    if (!m) return false;
    if (m->end == v.size()) return true;
    if (m->start == v.size()) return false;
    from = m->start + char_len_at(v, m->start);
  }
}

Value find(const Str& s, const StrPattern& p) {
  if (p.is_text()) return contains(s, p) ? Value::str(p.text()) : Value();
  auto m = p.regex().find_at(s, 0);
  if (!m) return Value();
  return Value::str(Str(s.view().substr(m->start, m->end - m->start)));
}

Value position(const Str& s, const StrPattern& p) {
  if (p.is_text()) {
    size_t at = s.view().find(p.text().view());
    return at == std::string_view::npos ? Value() : Value::integer(int64_t(at));
  }
  auto m = p.regex().find_at(s, 0);
  return m ? Value::integer(int64_t(m->start)) : Value();
}

Value match(const Str& s, const StrPattern& p) {
  if (p.is_text()) {
    size_t at = s.view().find(p.text().view());
    return at == std::string_view::npos ? Value() : match_to_dict(at, p.text());
  }
  auto caps = p.regex().captures_at(s, 0);
  return caps ? captures_to_dict(s, *caps) : Value();
}

Array matches(const Str& s, const StrPattern& p) {
  Array out;
  for_each_match(s, p, [&](size_t, size_t, const std::function<Value()>& dict) {
    out.push_back(dict());
    return true;
  });
  return out;
}

diag::SourceResult<Str> replace(const Str& s, const StrPattern& p, const Replacement& with,
                                std::optional<uint64_t> count) {
  std::string_view v = s.view();
  std::string out;
  out.reserve(v.size());
  size_t resume = 0;
  uint64_t remaining = count.value_or(UINT64_MAX);
  std::optional<diag::Diagnostics> failure;
  // A long replacement at every match of a long text asks for more than any
  // string may hold: an error, as repetition's, not an allocation failure.
  auto too_long = [] {
    return diag::at(lanyx_syntax::Span::detached(),
                    HintedString(fmt::format("the replaced string would be longer than {} bytes",
                                             ops::kMaxRepeatBytes)));
  };
  auto fits = [&](std::string_view piece) {
    if (out.size() + piece.size() <= ops::kMaxRepeatBytes) return true;
    failure = too_long();
    return false;
  };
  // A string put in at every match makes a result whose length the matches
  // alone tell: one too long is refused before any of it is built, where
  // built piece by piece it took a gigabyte first. The matches are counted
  // only where the text could hold enough of them.
  if (with.v.index() == 0 && remaining > 0) {
    uint64_t piece = std::get<0>(with.v).view().size();
    uint64_t most = std::min<uint64_t>(remaining, uint64_t(v.size()) + 1);
    if (v.size() + most * piece > ops::kMaxRepeatBytes) {
      uint64_t found = 0, matched = 0;
      for_each_match(v, p, [&](size_t start, size_t end, const std::function<Value()>&) {
        ++found;
        matched += end - start;
        return found < remaining;
      });
      if (v.size() - matched + found * piece > ops::kMaxRepeatBytes) return too_long();
    }
  }
  auto take = [&](size_t start, size_t end, const std::function<Value()>& dict) {
    if (remaining == 0) return false;
    --remaining;
    if (!fits(v.substr(resume, start - resume))) return false;
    out.append(v.substr(resume, start - resume));
    resume = end;
    if (with.v.index() == 0) {
      if (!fits(std::get<0>(with.v).view())) return false;
      out.append(std::get<0>(with.v).view());
      return true;
    }
    const Callback& f = std::get<1>(with.v);
    auto r = f({dict()});
    if (!r) {
      failure = std::move(r).error();
      return false;
    }
    auto text = Cast<Str>::from_value(std::move(*r));
    if (!text) {
      failure = diag::at(f.span, text.error());
      return false;
    }
    if (!fits(text->view())) return false;
    out.append(text->view());
    return true;
  };
  if (remaining > 0) for_each_match(v, p, take);
  if (failure) return std::move(*failure);
  out.append(v.substr(resume));
  return Str(out);
}

namespace {

size_t trim_start_ws(std::string_view v) {
  size_t pos = 0;
  while (pos < v.size()) {
    size_t next = pos;
    if (!is_white_space(next_char(v, next))) break;
    pos = next;
  }
  return pos;
}

size_t trim_end_ws(std::string_view v, size_t floor) {
  size_t end = v.size();
  while (end > floor) {
    size_t start = end - 1;
    while (start > floor && (uint8_t(v[start]) & 0xC0) == 0x80) --start;
    size_t p = start;
    if (!is_white_space(next_char(v, p))) break;
    end = start;
  }
  return end;
}

}  // namespace

Str trim(const Str& s, const std::optional<StrPattern>& p, std::optional<StrSide> at, bool repeat) {
  std::string_view v = s.view();
  bool trim_start = !at || *at == StrSide::Start;
  bool trim_end = !at || *at == StrSide::End;
  size_t start = 0, end = v.size();
  if (!p) {
    if (trim_start) start = trim_start_ws(v);
    if (trim_end) end = trim_end_ws(v, start);
  } else if (p->is_text()) {
    std::string_view t = p->text();
    if (!t.empty()) {
      if (trim_start) {
        while (end - start >= t.size() && v.substr(start, t.size()) == t) {
          start += t.size();
          if (!repeat) break;
        }
      }
      if (trim_end) {
        while (end - start >= t.size() && v.substr(end - t.size(), t.size()) == t) {
          end -= t.size();
          if (!repeat) break;
        }
      }
    }
  } else {
    bool start_run = trim_start;
    std::optional<size_t> prev_end;
    bool first = true;
    p->regex().for_each(v, [&](const Captures& caps) {
      MatchSpan m = *caps[0];
      bool consecutive = prev_end && m.start == *prev_end;
      start_run = start_run && (m.start == 0 || consecutive) && (first || repeat);
      if (start_run) start = m.end;
      if (trim_end && (!consecutive || !repeat)) end = m.start;
      prev_end = m.end;
      first = false;
      return true;
    });
    if (prev_end && *prev_end < v.size()) end = v.size();
  }
  return Str(v.substr(start, std::max(start, end) - start));
}

Array split(const Str& s, const std::optional<StrPattern>& p) {
  std::string_view v = s.view();
  Array out;
  if (!p) {
    size_t pos = 0;
    while (pos < v.size()) {
      pos += trim_start_ws(v.substr(pos));
      if (pos >= v.size()) break;
      size_t piece = pos;
      while (pos < v.size()) {
        size_t next = pos;
        if (is_white_space(next_char(v, next))) break;
        pos = next;
      }
      out.push_back(Value::str(Str(v.substr(piece, pos - piece))));
    }
    return out;
  }
  size_t last = 0;
  for_each_match(v, *p, [&](size_t start, size_t end, const std::function<Value()>&) {
    out.push_back(Value::str(Str(v.substr(last, start - last))));
    last = end;
    return true;
  });
  out.push_back(Value::str(Str(v.substr(last))));
  return out;
}

}  // namespace str
}  // namespace lanyx_library::foundations
