// Paged layout of a whole document.
//
// `layout_document` realizes the content, cuts the realized pairs at page
// breaks into page runs, lays the runs out in parallel on the worker pool,
// inserts the blank pages that page-parity breaks ask for and finalizes every
// page in document order with one page counter. The result and every run
// are memoised, so an unchanged document (or an unchanged run) is not laid
// out again in the next layout attempt or the next compile.
//
// Output and diagnostics do not depend on the number of threads: results
// and the runs' sinks are combined in run order.
#pragma once

#include <functional>

#include "lanyx_layout/document.hpp"
#include "lanyx_library/diag.hpp"
#include "lanyx_library/engine.hpp"
#include "lanyx_library/foundations/content.hpp"
#include "lanyx_library/foundations/style_chain.hpp"

namespace lanyx_layout::pages {

lanyx_library::diag::SourceResult<document::PagedDocument> layout_document(
    lanyx_library::Engine& engine, const lanyx_library::foundations::Content& content,
    const lanyx_library::foundations::StyleChain& styles);

// Drops the memoised layouts that the next attempt of the same compile is
// not expected to ask for: whole documents and page runs (the next attempt
// sees other introspection answers than the one that made them, and a run's
// marginals ask them: a footer's page count moves from none to the last
// attempt's; the blocks within stay cached on their own) and paragraphs, which
// live on in the memoised layouts of the blocks holding them (a block laid
// out again lays its paragraphs out again). For a compile that no later
// compile follows; the document's peak memory is lower for it.
void drop_superseded_layouts();

// Has the memoised layouts of blocks and fragments handed out of their caches
// as they are found, and dropped once found not to hold (see
// `lanyx_utils::memo::take_on_hit`): from the second attempt on, most of them
// are found by that attempt, which is mostly the last, and the document it
// makes holds their frames from then on. An attempt after it lays out again
// what it no longer finds. For a compile that no later compile follows, as
// `drop_superseded_layouts`; the peak memory of its last attempt is lower for
// it. The layouts the attempt makes itself are kept only as long as a block
// laid out again as its page breaks may ask for them: the attempt that
// settles is done with them, and one after it lays them out again. Until
// `lanyx_utils::memo::keep_on_hit`.
void take_layouts_on_hit();

// Has the memoised paragraph layouts handed out of their cache as they are
// found, and those the page layout makes itself kept only aside: within an
// attempt a paragraph is found once where the pool laid its block out ahead,
// and again only while its block is laid out once more as its page breaks;
// no later attempt asks for them (see `drop_superseded_layouts`). For a
// compile that no later compile follows, from its first attempt on: the
// paragraphs then go as the page layout is done with them, instead of all
// staying to the end of the attempt.
void take_paragraphs_on_hit();

// Whether what is laid out inside a block (blocks that may break, and
// fragments: a grid's cells, say) has its layout memoised, as it has by
// default. A compile that no later compile follows turns it off: the block
// around it is memoised, and what is inside is asked for again only when that
// block is laid out again, which seldom happens once an attempt has settled.
// Kept until the next attempt, those layouts took a twentieth of a long
// transcript's peak memory, and laying them out again cost no measurable
// time. Where blocks are asked for again, what they hold is memoised as in a
// compile for later ones, and kept on a hit: in a block its flow asks for
// again, and in the blocks of a page's flow from the region after one that
// met a footnote's marker. The pages of such a document are laid out again
// as the entries of its notes move, often many times; laid out anew each
// time, what is nested would be laid out as often at every level of its
// nesting. A page run's headers and footers go without their caches too: the
// run around them is memoised. Blocks that cannot break stay memoised: the
// pool lays those within a block out ahead for the serial pass. Not for one
// thread: for every compile in the process until turned on again.
void memoise_nested_layouts(bool on);

// Whether a document's layout and its page runs are memoised, as they are by
// default. A compile that no later compile follows turns it off: each of its
// attempts lays the document out against another index, which the runs of a
// document that changes its pages seldom answer alike, and the entries kept
// what every page asked (twice: a run's entry and the document's) and a copy
// of every run's pages until the attempt had laid them all out, a fiftieth of
// a long transcript's peak memory. Not for one thread: for every compile in
// the process until turned on again.
void memoise_document_layouts(bool on);

// Has the memoised layouts of blocks (those that may break and those that
// may not) and fragments dropped, freed in the background as by
// `drop_superseded_layouts`. Once an attempt that took them
// over (`take_layouts_on_hit`) has laid out its pages, what is left in those
// caches is what it passed over: the blocks inside the ones it found whole,
// and its own last few. An attempt after it finds the blocks it would reuse
// already taken, and lays them out again in any case.
void drop_block_layouts();

// Has `drop` called each time the bodies of all a document's page runs are
// laid out, before the last run lays out its headers and footers, on the
// thread that laid out that body: a long document's run holds its body's
// frames and flow then, and its marginals are the attempt's peak. A run
// answered from its cache calls nothing. An empty function calls nothing.
// Set for the calling thread, as `when_pages_laid_out`; the runs of its
// documents may be laid out on other threads.
void when_bodies_laid_out(std::function<void()> drop);

// Has `drop` called each time a document's pages are all laid out and
// assembled, before they are indexed: what the rest of the attempt holds at
// once, the document and its introspector, is the compile's peak, and memoised
// results that no later step reads need not be part of it. An empty function
// calls nothing. For the calling thread only, on which a compile lays out its
// document's pages; a compile that sets it empties it again when it ends.
void when_pages_laid_out(std::function<void()> drop);

// Whether a document whose layout relied on a page count its own pages
// contradict has its pages freed while they are indexed, so that the index
// does not grow beside all of them; the document then holds none
// (`PagedDocument::pages_freed`). Such a layout fails the compile's check of
// its attempt, which cannot be the one that settles: for a compile that
// reads no more than the index of an attempt that is not its last. For the
// calling thread, as `when_pages_laid_out`; off unless set.
void free_unsettled_pages(bool free);

// How many documents since the process started let their realized pairs go
// once the bodies of all their page runs were laid out, before the headers
// and footers; tests of the document's memory read it. A document keeps them
// to its end when a page-parity break lays out a blank page after the runs,
// or when a run is answered from its cache.
size_t realizations_released_early();

// How many documents since the process started freed their pages while they
// were indexed (`free_unsettled_pages`); read by tests.
size_t documents_indexed_only();

}  // namespace lanyx_layout::pages
