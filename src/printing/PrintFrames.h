#pragma once
// The print language as this program writes it to the cash register's print manager: a byte
// stream of frames, each ESC, a command letter, a body and ESC 'e'. The first frame's letter of a
// document decides what the print manager answers (see DocumentHandOver.h); the empty frames
// and the letter sets are the shared constants of shared/Define.h.
#include <string>

// An outside text (a terminal's answer fields and receipt texts, a request's variable symbol)
// made safe to stand inside a frame body: every ESC becomes '?', so that the text can neither
// end the frame early (ESC 'e') nor slip print commands in, and so does every NUL. Everything
// else, CR, LF and TAB included, stays. Every builder that puts such texts into a frame takes
// them through here.
std::string frameSafeText(std::string text);

// The slip document: one frame of letter 'n' whose body is ESC 't' 12 and CR, the text, CR,
// seven LF and the cut ESC 'i':
//   1B 6E 1B 74 12 0D <text> 0D 0A 0A 0A 0A 0A 0A 0A 1B 69 1B 65
// The text (8-bit, CR LF lines) is made frame-safe first: it is a terminal's receipt or a slip
// built from one.
std::string slipDocument(const std::string& text);
