// Segments the photo from seeds: two rectangles, a point and a wide line, one ROI per group,
// in the image's overlay or the ROI Manager. Argument: "PHOTO|OUTDIR|CASE", CASE one of
// overlay (RGB), manager (ROI Manager, needs a display), grey (OUTDIR/grey-input.tif, grey,
// through a display range) and stack (OUTDIR/stack-input.tif, two slices, one ROI bound to slice
// 2, every slice segmented). Saves the label image as OUTDIR/CASE.tif.
args = split(getArgument(), "|");
photo = args[0]; out = args[1]; kind = args[2];
setBatchMode(true);
options = "value=RGB results";
// Inputs made by PluginCheck beforehand: a headless JVM cannot run ImageJ's conversions.
if (kind == "grey" || kind == "raw") {
    open(out + "/grey-input.tif");
    setMinAndMax(20, 200);
    // Raw samples: the 16-bit values themselves, whatever the display range, 4-connected.
    if (kind == "raw") options = "values=[raw samples] connectivity=4 results";
} else if (kind == "stack" || kind == "hyper") {
    open(out + "/stack-input.tif");
    setSlice(1);
    options = options + " every";
    // As a hyperstack of two frames, its ROI bound by channel, slice and frame.
    if (kind == "hyper") Stack.setDimensions(1, 1, 2);
} else if (kind == "channels") {
    // Both channels of the composite as one vector per pixel, on their raw samples.
    open(out + "/composite-input.tif");
    Stack.setChannel(1);
    options = "values=[raw samples] channels=all results";
} else if (kind == "composite") {
    // Two channels with their own LUTs and display ranges; channel 1 is the current one.
    open(out + "/composite-input.tif");
    Stack.setChannel(1);
    options = options + " every";
} else {
    open(photo);
}
if (kind == "cells") {
    // The real case: nuclei labels as seeds, grown in 3D on the cytoplasm channel's raw values.
    open(out + "/nuclei-labels.tif");
    setSlice(3);
    open(out + "/cells-input.tif");
    Stack.setChannel(2);
    input = getImageID();
    run("Seeded Region Growing", "values=[raw samples] connectivity=26 seeds=[Marker image] marker=nuclei-labels.tif add results");
    saveAs("Tiff", out + "/cells.tif");
    saveAs("Results", out + "/cells.csv");
    // The input with each slice's outlines in its overlay.
    selectImage(input);
    saveAs("Tiff", out + "/cells-outlined.tif");
    // The marker stack still shows the slice it showed.
    selectImage("nuclei-labels.tif");
    print("marker slice " + getSliceNumber());
} else if (kind == "maskcells") {
    // The cells grown within their mask (a threshold of the cytoplasm shown through an
    // inverting LUT, as Convert to Mask gives it): the background stays out.
    open(out + "/nuclei-labels.tif");
    open(out + "/cells-mask.tif");
    open(out + "/cells-input.tif");
    Stack.setChannel(2);
    run("Seeded Region Growing", "values=[raw samples] connectivity=26 seeds=[Marker image] marker=nuclei-labels.tif mask=cells-mask.tif results");
    saveAs("Tiff", out + "/maskcells.tif");
    // A mask of another slice count: one log line.
    newImage("two slices", "8-bit white", getWidth(), getHeight(), 2);
    open(out + "/cells-input.tif");
    Stack.setChannel(2);
    run("Seeded Region Growing", "values=[raw samples] connectivity=26 seeds=[Marker image] marker=nuclei-labels.tif mask=[two slices]");
    print("the macro went on");
} else if (kind == "unknown") {
    // A command this ImageJ lacks headless: the macro's own error, one line.
    run("Find Maxima...", "prominence=10 output=Count");
} else if (kind == "waits") {
    // A dialog: one line naming what needs a display.
    waitForUser("press OK");
} else if (kind == "whitezero") {
    // Marker and mask images stored white-is-zero are refused, each in one log line.
    open(out + "/white-markers.tif");
    open(out + "/white-mask.tif");
    open(out + "/grey-input.tif");
    run("Seeded Region Growing", "values=[raw samples] connectivity=4 seeds=[Marker image] marker=white-markers.tif");
    w = getWidth(); h = getHeight();
    newImage("marks", "8-bit black", w, h, 1);
    setPixel(20, 20, 1); setPixel(w - 20, h - 20, 2);
    selectImage("grey-input.tif");
    run("Seeded Region Growing", "values=[raw samples] connectivity=4 seeds=[Marker image] marker=marks mask=white-mask.tif");
    print("the macro went on");
} else if (kind == "compute") {
    // The scriptable entry on the same case, called from Java (PluginCheck.compute).
    open(out + "/nuclei-labels.tif");
    open(out + "/cells-input.tif");
    Stack.setChannel(2);
    print(call("PluginCheck.compute", out));
} else if (kind == "everymarker") {
    // Every slice of a stack from a label stack: slice k from marker slice k (the groups of the
    // two rectangles swap between the slices), whichever slice the marker stack shows.
    open(out + "/stack-input.tif");
    input = getImageID();
    w = getWidth(); h = getHeight();
    newImage("slice marks", "8-bit black", w, h, 2);
    setSlice(1); setColor(1); fillRect(290, 180, 20, 10); setColor(2); fillRect(20, 20, 30, 10);
    setSlice(2); setColor(2); fillRect(290, 180, 20, 10); setColor(1); fillRect(20, 20, 30, 10);
    saveAs("Tiff", out + "/everymarker-markers.tif");
    setSlice(2);
    selectImage(input);
    run("Seeded Region Growing", "value=RGB every seeds=[Marker image] marker=everymarker-markers.tif");
    saveAs("Tiff", out + "/everymarker.tif");
    selectImage("everymarker-markers.tif");
    print("marker slice " + getSliceNumber());
    // A marker stack of another slice count: one log line, and the macro goes on.
    newImage("three slices", "8-bit black", w, h, 3);
    selectImage(input);
    run("Seeded Region Growing", "value=RGB every seeds=[Marker image] marker=[three slices]");
    // A marker image that is not open: the line says how to name one.
    run("Seeded Region Growing", "value=RGB seeds=[Marker image] marker=[no such image]");
    print("the macro went on");
} else if (kind == "everymask") {
    // Every slice with a mask stack: mask slice k masks slice k (the kept half swaps between
    // the slices); one marker image seeds both slices.
    open(out + "/stack-input.tif");
    input = getImageID();
    w = getWidth(); h = getHeight();
    newImage("marks", "8-bit black", w, h, 1);
    setColor(1); fillRect(290, 180, 20, 10); setColor(2); fillRect(20, 20, 30, 10); setColor(3); fillRect(500, 300, 5, 5);
    newImage("slice mask", "8-bit black", w, h, 2);
    setColor(255);
    setSlice(1); fillRect(0, 0, w / 2, h);
    setSlice(2); fillRect(w / 3, 0, w - w / 3, h);
    saveAs("Tiff", out + "/everymask-mask.tif");
    selectImage(input);
    run("Seeded Region Growing", "value=RGB every seeds=[Marker image] marker=marks mask=everymask-mask.tif");
    saveAs("Tiff", out + "/everymask.tif");
} else if (kind == "lut") {
    // Label images whose largest group G is each of these, with every group 1 to G present.
    sizes = newArray(255, 256, 511, 512, 600, 65535);
    for (k = 0; k < sizes.length; k++) {
        g = sizes[k];
        newImage("values", "16-bit black", 256, 256, 1);
        values = getImageID();
        newImage("groups", "16-bit black", 256, 256, 1);
        for (v = 1; v <= g; v++) setPixel((v - 1) % 256, floor((v - 1) / 256), v);
        selectImage(values);
        run("Seeded Region Growing", "values=[raw samples] connectivity=4 seeds=[Marker image] marker=groups");
        saveAs("Tiff", out + "/lut-" + g + ".tif");
        close("*");
    }
} else if (kind == "grid") {
    // 1000 seeds from a 16-bit marker image: a 16-bit label image with its LUT.
    open(out + "/grid-labels.tif");
    open(out + "/grey-input.tif");
    run("Seeded Region Growing", "values=[raw samples] connectivity=4 seeds=[Marker image] marker=grid-labels.tif results");
    saveAs("Tiff", out + "/grid.tif");
} else {
if (kind == "fail") {
    // No seeds at all: one log line, no stack trace, and the macro goes on.
    run("Seeded Region Growing", options + " seeds=Overlay");
    print("the macro went on");
    exit;
}
if (kind == "toomany") {
    for (i = 0; i < 256; i++) { makePoint(i, 5); Overlay.addSelection; }
    Roi.remove;
    run("Seeded Region Growing", options + " seeds=Overlay");
    print("the macro went on");
    exit;
}
if (kind == "marker") {
    // The seeds as a marker image: pixel value = group (rectangles 1 and 2, point 3).
    photoId = getImageID();
    // A title with words the plugin uses as flags: they must not turn its options on.
    newImage("my mark add", "8-bit black", getWidth(), getHeight(), 1);
    setColor(1); fillRect(290, 180, 20, 10);
    setColor(2); fillRect(20, 20, 30, 10);
    setPixel(500, 300, 3);
    selectImage(photoId);
    rois = newArray(0);
}
if (kind == "palettemarker") {
    // The label picture the tool wrote up to 2.2: a palette PNG whose indices are the groups.
    photoId = getImageID();
    open(out + "/palette-markers.png");
    selectImage(photoId);
    rois = newArray(0);
}
if (kind != "marker" && kind != "palettemarker") rois = newArray("rect 290 180 20 10", "rect 20 20 30 10", "point 500 300", "line 100 350 200 380 5");
for (i = 0; i < rois.length; i++) {
    r = split(rois[i], " ");
    if (r[0] == "rect") makeRectangle(r[1], r[2], r[3], r[4]);
    if (r[0] == "point") makePoint(r[1], r[2]);
    if (r[0] == "line") { makeLine(r[1], r[2], r[3], r[4]); Roi.setStrokeWidth(r[5]); }
    if (kind == "manager") {
        roiManager("add");
    } else {
        Overlay.addSelection;
        if ((kind == "stack" || kind == "composite") && i == 2) Overlay.setPosition(2);
        if (kind == "hyper" && i == 2) Overlay.setPosition(0, 0, 2);
    }
}
Roi.remove;
if (kind == "manager") options = options + " seeds=[ROI Manager]";
else if (kind == "marker") options = options + " seeds=[Marker image] marker=[my mark add]";
else if (kind == "palettemarker") options = options + " seeds=[Marker image] marker=palette-markers.png";
else options = options + " seeds=Overlay";
if (kind == "overlay") options = options + " add";
// The README's macro line, word for word (passed in by the test).
if (kind == "readme") options = args[3];
input = getImageID();
if (kind == "manager") {
    // Through the dialog, as an older recorded macro says it: "Grey" for the grey space.
    run("Seeded Region Growing", "value=Grey seeds=[ROI Manager]");
    close();
    selectImage(input);
}
if (kind == "overlay") {
    // A first run in another value space adds outlines; they must not seed the run below.
    run("Seeded Region Growing", "value=Grey seeds=Overlay add");
    close();
    selectImage(input);
}
run("Seeded Region Growing", options);
if (kind == "overlay") {
    // The region outlines are added to the input's overlay, behind its seed ROIs.
    labels = getImageID();
    selectImage(input);
    print("overlay " + Overlay.size);
    selectImage(labels);
}
saveAs("Tiff", out + "/" + kind + ".tif");
}
