// Screenshots of a 3D nuclei-seeded run: the nuclei label stack and the two-channel cell
// stack (made by Cells.java), the dialog as a user fills it, then (after OK) the result.
dir = getArgument();
open(dir + "/nuclei.tif");
setSlice(12); run("Fire"); setMinAndMax(0, 30);
setLocation(0, 470);
open(dir + "/cells.tif");
Stack.setChannel(2); Stack.setSlice(12);
setLocation(0, 90);
// What a user picks in the dialog, as the dialog remembers it from an earlier run.
call("ij.Prefs.set", "srgsegment.values", "raw samples");
call("ij.Prefs.set", "srgsegment.connectivity", "26");
call("ij.Prefs.set", "srgsegment.channels", "current");
call("ij.Prefs.set", "srgsegment.seeds", "Marker image");
call("ij.Prefs.set", "srgsegment.marker", "nuclei.tif");
call("ij.Prefs.set", "srgsegment.outlines", "true");
call("ij.Prefs.set", "srgsegment.results", "true");
run("Seeded Region Growing");
wait(1500);
selectWindow("cells labels");
setLocation(340, 90);
Stack.setSlice(12);
selectWindow("Segmentation results");
setLocation(690, 90);
