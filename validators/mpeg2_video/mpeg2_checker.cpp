// The MPEG-2 elementary-stream checks; the pieces live in the files beside this one.
