// The MPEG-4 Part 2 video checks; the pieces live in the files beside this one.
