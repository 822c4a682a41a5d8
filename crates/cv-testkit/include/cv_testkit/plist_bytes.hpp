// Property-list bytes for tests: a small value tree written out as a binary
// ("bplist00") or an XML property list, the two forms `message_summary_info`
// holds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cv_testkit::plist {

struct Node {
  struct Entry;
  enum class Kind { Array, Dict, Bool, Data, Date, Real, Integer, String, Uid };
  Kind kind = Kind::String;
  bool boolean = false;
  double real = 0;       // Real; Date: seconds since 2001-01-01T00:00:00Z
  __int128 integer = 0;  // Integer; Uid
  std::string string;    // UTF-8
  std::vector<uint8_t> data;
  std::vector<Node> array;
  std::vector<Entry> dict;  // written in this order
};

struct Node::Entry {
  std::string key;
  Node value;
};

Node str(std::string s);
Node integer(__int128 v);
Node real(double v);
Node date(double seconds_since_2001);
Node data(std::vector<uint8_t> bytes);
Node boolean(bool b);
Node uid(uint64_t v);
Node array(std::vector<Node> items);
Node dict(std::vector<Node::Entry> entries);

// A binary property list: integers in the smallest of 1, 2, 4, 8 (signed) or
// 16 bytes, strings as ASCII or UTF-16, 8-byte offsets and 4-byte references.
std::vector<uint8_t> binary(const Node& root);
// An XML property list with the usual header and DOCTYPE line (UIDs cannot be
// written in XML and become integers).
std::string xml(const Node& root);
std::vector<uint8_t> xml_bytes(const Node& root);

}  // namespace cv_testkit::plist
