// Whether two paths name one folder, or one file, on disk, whatever their
// spelling: another letter case (beyond A to Z too), '/' for '\', doubled
// separators, an 8.3 short name for a long one.
#pragma once

// True when both open as folders of the same volume with the same file index.
// Where either cannot be asked for its identity (a share whose server
// reports none, a folder that is gone, one that would not open just then),
// the two names made full by the system are compared as text.
bool NameSameFolder(const wchar_t* first, const wchar_t* second);

// True when both open, as files or folders, with the same volume and file
// index. A file system that reports no index (0) proves nothing: false.
bool NameSameFile(const wchar_t* first, const wchar_t* second);
