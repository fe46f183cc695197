// Writes a synthetic two-channel 16-bit cell stack (channel 1 nuclei, channel 2 cytoplasm:
// cells of different brightness, shading and noise) and a 16-bit label stack of the nuclei
// cores, for the 3D screenshots and timings. Usage: Cells OUTDIR WIDTH HEIGHT DEPTH CELLS
import ij.IJ; import ij.ImagePlus; import ij.ImageStack; import ij.process.ShortProcessor;
import java.util.Random;
public class Cells { public static void main(String[] a) {
  String out = a[0]; int w = Integer.parseInt(a[1]), h = Integer.parseInt(a[2]), d = Integer.parseInt(a[3]);
  int n = Integer.parseInt(a[4]);
  Random r = new Random(7);
  double[][] c = new double[n][3]; double[] level = new double[n];
  for (int k = 0; k < n; k++) {
    c[k][0] = 10 + r.nextDouble() * (w - 20); c[k][1] = 10 + r.nextDouble() * (h - 20);
    c[k][2] = d * (0.3 + 0.4 * r.nextDouble()); level[k] = 6000 + r.nextInt(20000);
  }
  double radius = 0.12 * Math.sqrt((double) w * h / n);
  ImageStack values = new ImageStack(w, h), labels = new ImageStack(w, h);
  for (int z = 0; z < d; z++) {
    ShortProcessor nuc = new ShortProcessor(w, h), cyt = new ShortProcessor(w, h), lab = new ShortProcessor(w, h);
    for (int y = 0; y < h; y++) for (int x = 0; x < w; x++) {
      int best = 0, second = 0; double b1 = 1e18, b2 = 1e18;
      for (int k = 0; k < n; k++) {
        double dx = x - c[k][0], dy = y - c[k][1], dz = (z - c[k][2]) * 3, dd = dx * dx + dy * dy + dz * dz;
        if (dd < b1) { b2 = b1; second = best; b1 = dd; best = k; } else if (dd < b2) { b2 = dd; second = k; }
      }
      double edge = Math.sqrt(b2) - Math.sqrt(b1);  // small on the membrane between two cells
      double inside = Math.exp(-b1 / (8 * radius * radius));
      cyt.set(x, y, (int) (800 + level[best] * (0.85 + 0.15 * inside) * Math.min(1, edge / 3) + r.nextGaussian() * 300 + 300));
      nuc.set(x, y, (int) (500 + (b1 < radius * radius ? 28000 : 0) + r.nextGaussian() * 200 + 200));
      if (b1 < radius * radius / 4) lab.set(x, y, best + 1);
    }
    values.addSlice(nuc); values.addSlice(cyt); labels.addSlice(lab);
  }
  ImagePlus cells = new ImagePlus("cells", values);
  cells.setDimensions(2, d, 1);
  cells = new ij.CompositeImage(cells, ij.CompositeImage.COMPOSITE);
  cells.getCalibration().pixelWidth = 0.2; cells.getCalibration().pixelHeight = 0.2;
  cells.getCalibration().pixelDepth = 0.6; cells.getCalibration().setUnit("um");
  IJ.saveAsTiff(cells, out + "/cells.tif");
  IJ.saveAsTiff(new ImagePlus("nuclei", labels), out + "/nuclei.tif");
}}
