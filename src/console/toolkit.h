// Everything of the console toolkit in one include, and how the operations the screens are
// described with map onto it.
//
//   SETCOLOR DISPBOX DEVPOS DEVOUT SETPOS DISPOUT SCROLL SAVESCREEN RESTSCREEN SETCURSOR
//   INKEY LASTKEY SETLASTKEY NEXTKEY SETKEY TONE GTSETCLIPBOARD GTGETCLIPBOARD  Console methods
//   __KEYBOARD                     Console::KEYBOARD (a leading "__" is reserved in C++)
//   "@ r, c SAY x PICTURE p"       Console::SAY
//   __GET, "@ r, c GET v ..."      GetList::get (get.h)
//   READMODAL, GETREADER           READMODAL, GETREADER (get.h)
//   _LISTBOX_, _CHECKBOX_          GetList::listBox, GetList::checkBox; read by GUIREADER
//   GETACTIVE                      Console::activeGet
//   TBROWSENEW, TBROWSEDB          TBROWSENEW, TBROWSEDB (browse.h; the table's moves are callbacks)
//   TBCOLUMNNEW                    TBCOLUMNNEW (browse.h)
//   __ATPROMPT, __MENUTO           ATPROMPT, MENUTO (menu.h)
//   ALERT                          ALERT (menu.h)
//   MEMOEDIT                       MEMOEDIT (memoedit.h)
//   TRANSFORM, MEMOLINE, MLCOUNT   picture.h
//
// Backends: MemoryBackend (memory_backend.h) for tests and headless runs, TerminalBackend
// (terminal_backend.h) for a real terminal.
#pragma once

#include "console/browse.h"
#include "console/colour.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/get.h"
#include "console/keys.h"
#include "console/memoedit.h"
#include "console/menu.h"
#include "console/picture.h"
#include "console/screen.h"
#include "console/value.h"
