// A transcript that reads like a real chat, for the render benchmark and the
// tests that compare renders of it: two people, messages of 1 to 40 words
// (about 20) from a vocabulary of some hundreds of words with names, numbers,
// links and punctuation, about one in twelve with Hebrew or Arabic, some
// emoji, replies, reactions with their own rows as the reader leaves them,
// edits, and attachment lines whose files are not on disk (no previews).
// The same count always gives the same archive.
#pragma once

#include "cv_model/archive.hpp"

namespace cv_export_pdf::synthetic {

cv_model::Archive transcript(int messages);

}  // namespace cv_export_pdf::synthetic
