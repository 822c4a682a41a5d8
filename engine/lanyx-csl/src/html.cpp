// The nested form as the HTML of the CSL processor test suite.
#include "node.hpp"

namespace lanyx_csl::detail {
namespace {

// Works one input byte at a time, so the ampersand of a reference just written is not escaped
// again. UTF-8 text passes through whole, since the bytes of its multi-byte characters are all
// above 0x7f. Quotes stay as they are, which does for element content but not for attribute
// values.
void escape(const std::string& s, std::string& out) {
  for (char c : s) {
    if (c == '&')
      out += "&#38;";
    else if (c == '<')
      out += "&#60;";
    else if (c == '>')
      out += "&#62;";
    else if (c == '\x01')
      continue;
    else
      out += c;
  }
}

struct State {
  Formatting f;
};

struct Writer {
  std::string out;

  // f is the formatting in force around the node. The copy this node changes, inner, goes to its
  // children, so siblings do not affect one another. The order is div, prefix, formatting tags,
  // content, closing tags, suffix: affixes stand outside the node's own formatting but inside its
  // display block.
  void node(const Node& n, Formatting f) {
    const char* cls = nullptr;
    if (n.display) {
      // There is no default, so a new Display value needs its own case: cls would stay null, and
      // appending a null pointer to a string is undefined.
      switch (*n.display) {
        case Display::Block:
          cls = "csl-block";
          break;
        case Display::LeftMargin:
          cls = "csl-left-margin";
          break;
        case Display::RightInline:
          cls = "csl-right-inline";
          break;
        case Display::Indent:
          cls = "csl-indent";
          break;
      }
      out += "<div class=\"";
      out += cls;
      out += "\">";
    }
    escape(n.prefix, out);
    std::vector<const char*> closes;
    Formatting inner = f;
    auto open = [&](const char* tag, const char* close) {
      out += tag;
      closes.push_back(close);
    };
    // Cancels the surrounding formatting for this subtree. Since inner restarts from the defaults,
    // italics from the data further in show as italic even when the text around this node is
    // italic too.
    if (n.nodecor) {
      if (f.font_style != FontStyle::Normal) open("<span style=\"font-style:normal;\">", "</span>");
      if (f.font_variant != FontVariant::Normal) open("<span style=\"font-variant:normal;\">", "</span>");
      if (f.font_weight != FontWeight::Normal) open("<span style=\"font-weight:normal;\">", "</span>");
      if (f.text_decoration != TextDecoration::None) open("<span style=\"text-decoration:none;\">", "</span>");
      inner = Formatting{};
    }
    auto& s = n.fmt;
    // The nested form sets the weight outside the style ("<b><i>"), as the
    // suite's HTML does.
    if (s.font_weight) {
      // Bold from the data inside bold text turns to normal weight, so it still stands out. inner
      // is then Normal, which makes a third level bold again. Bold that is not from the data opens
      // another bold tag.
      bool flip = *s.font_weight == FontWeight::Bold && f.font_weight == FontWeight::Bold && n.from_data;
      if (flip || (*s.font_weight == FontWeight::Normal && f.font_weight != FontWeight::Normal)) {
        open("<span style=\"font-weight:normal;\">", "</span>");
        inner.font_weight = FontWeight::Normal;
      } else if (*s.font_weight == FontWeight::Bold) {
        open("<b>", "</b>");
        inner.font_weight = FontWeight::Bold;
      } else if (*s.font_weight == FontWeight::Light) {
        open("<span style=\"font-weight:light;\">", "</span>");
        inner.font_weight = FontWeight::Light;
      }
    }
    if (s.font_style) {
      // Flips for both slanted styles, so oblique data markup inside italics turns upright too.
      bool flip = *s.font_style != FontStyle::Normal && f.font_style != FontStyle::Normal && n.from_data;
      if (flip || (*s.font_style == FontStyle::Normal && f.font_style != FontStyle::Normal)) {
        open("<span style=\"font-style:normal;\">", "</span>");
        inner.font_style = FontStyle::Normal;
      } else if (*s.font_style == FontStyle::Italic) {
        open("<i>", "</i>");
        inner.font_style = FontStyle::Italic;
      } else if (*s.font_style == FontStyle::Oblique) {
        open("<span style=\"font-style:oblique;\">", "</span>");
        inner.font_style = FontStyle::Oblique;
      }
    }
    if (s.font_variant) {
      bool flip = *s.font_variant == FontVariant::SmallCaps && f.font_variant == FontVariant::SmallCaps && n.from_data;
      if (flip || (*s.font_variant == FontVariant::Normal && f.font_variant != FontVariant::Normal)) {
        open("<span style=\"font-variant:normal;\">", "</span>");
        inner.font_variant = FontVariant::Normal;
      } else if (*s.font_variant == FontVariant::SmallCaps) {
        open("<span style=\"font-variant:small-caps;\">", "</span>");
        inner.font_variant = FontVariant::SmallCaps;
      }
    }
    if (s.text_decoration) {
      if (*s.text_decoration == TextDecoration::Underline) {
        open("<span style=\"text-decoration:underline;\">", "</span>");
      } else if (f.text_decoration != TextDecoration::None) {
        open("<span style=\"text-decoration:none;\">", "</span>");
      }
      inner.text_decoration = *s.text_decoration;
    }
    if (s.vertical_align) {
      if (*s.vertical_align == VerticalAlign::Sup)
        open("<sup>", "</sup>");
      else if (*s.vertical_align == VerticalAlign::Sub)
        open("<sub>", "</sub>");
      else if (f.vertical_align != VerticalAlign::None && f.vertical_align != VerticalAlign::Baseline)
        open("<span style=\"baseline\">", "</span>");
      inner.vertical_align = *s.vertical_align;
    }
    // A placeholder has no content of its own, yet its prefix, suffix and tags are still written.
    switch (n.kind) {
      case Node::Text:
      case Node::Link:
      case Node::Math:
        escape(n.text, out);
        break;
      case Node::Placeholder:
        break;
      case Node::Group:
        for (auto& c : n.children) node(c, inner);
        break;
    }
    // Closes in the reverse of the opening order, so that the tags nest. Testing k before lowering
    // it keeps the unsigned counter right for an empty list.
    for (size_t k = closes.size(); k-- > 0;) out += closes[k];
    escape(n.suffix, out);
    if (cls) out += "</div>";
  }
};

}  // namespace

std::string to_html(const Node& root) {
  Writer w;
  w.node(root, Formatting{});
  return w.out;
}

}  // namespace lanyx_csl::detail
