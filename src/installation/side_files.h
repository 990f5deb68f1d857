// The names beside the uninstaller that an install run uses for a moment:
// the new uninstaller is copied whole under "Uninstall.exe.new" before it
// takes the uninstaller's name, and an earlier one is moved aside to
// "Uninstall.exe.old" while its archive says which files to clean up. A run
// that is stopped (a crash, a power cut) can leave either behind.
//
// A leftover is ours when it is a whole installer of ours (it carries a
// payload archive that reads whole, with the main program at its root:
// installation/program_file.h), or a start of this very program's bytes or of
// the folder's Uninstall.exe when that is a whole installer of ours (a copy
// of either that was stopped part way, an empty one included). A ".new" of
// ours is removed before the copy is made; an ".old" of ours is an earlier
// uninstaller whose clean-up was stopped, kept until a run has succeeded,
// which then cleans up after it too (NextLeftover); one that carries no
// archive holds no list and goes when the name is wanted. An uninstall removes
// the leftovers of ours of both kinds, and what a whole one's archive proves
// its version wrote. Anything else
// standing under such a name (a folder, another program's file, a file that
// cannot be removed) is never written over and never stops a run: the next
// name in the row is taken, "Uninstall.exe.new2" up to "Uninstall.exe.new9"
// (".old" the same). The name the uninstaller retires itself to for the
// delayed removal, "Uninstall.exe.delete", goes the same way: a leftover of
// ours there (an earlier removal's that did not get to it) is deleted, and
// anything else makes the uninstaller take "Uninstall.exe.delete2" and on.
#pragma once

#include "ground/bounded_text.h"
#include "installation/busy_handler.h"

// Which side name.
enum SideKind { kSideNew, kSideOld, kSideRetired };

// `path` becomes the side name of `kind` at `index` (0 to
// kUninstallerSideNames - 1) in `installDir`: "Uninstall.exe.new", then
// "Uninstall.exe.new2" to "Uninstall.exe.new9".
void ComposeSideName(PathBuffer& path, const wchar_t* installDir, SideKind kind, unsigned index);

// Deletes every leftover copy of ours under the names of `kind` in
// `installDir` (of ".old" only those that carry no archive).
void RemoveCopyLeftovers(const wchar_t* installDir, BusyHandler whileBusy, SideKind kind = kSideNew);

// `path` becomes the first side name of `kind` in `installDir` under which
// nothing stands (a leftover of ours there is deleted first, for ".old" only
// one that carries no archive). False when all of them are taken.
bool ClaimSideName(PathBuffer& path, const wchar_t* installDir, SideKind kind, BusyHandler whileBusy);

// `path` becomes the next name of `kind`, from *index on, under which a
// leftover of ours stands; *index moves past it. False when there is none.
bool NextLeftover(PathBuffer& path, const wchar_t* installDir, SideKind kind, unsigned* index,
                  BusyHandler whileBusy);
