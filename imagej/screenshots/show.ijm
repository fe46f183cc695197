// Screenshots for the README: the photo with seed strokes in its overlay, then the dialog.
open(getArgument());
// group 1: the cup's rim, 2: the coffee, 3: the red cup and saucer, 4: the table
makeLine(230, 60, 300, 45, 370, 60); Roi.setStrokeWidth(4); Overlay.addSelection("", 4);
makeLine(260, 140, 340, 150); Roi.setStrokeWidth(4); Overlay.addSelection("", 4);
makeLine(120, 280, 170, 330, 330, 345); Roi.setStrokeWidth(4); Overlay.addSelection("", 4);
makeLine(20, 385, 160, 392); Roi.setStrokeWidth(4); Overlay.addSelection("", 4);
makeLine(540, 40, 580, 250); Roi.setStrokeWidth(4); Overlay.addSelection("", 4);
Roi.remove;
run("Seeded Region Growing");
