// The plug-in framework library; its pieces live in the files beside this one.
