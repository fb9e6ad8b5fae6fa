// The file tools library; its tools live in the files beside this one.
