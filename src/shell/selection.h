// The screens between start-up and the menu bar: the start menu, the company list, the year
// picker, new company and year, renaming, sign-in.
#pragma once

namespace bahi {

// SEL_MENU: the start menu; 1 accounts, 2 utilities, 3 exit, 0 Esc.
int SEL_MENU();

}  // namespace bahi
