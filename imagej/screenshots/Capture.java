// Captures the virtual screen (or an area of it) to a PNG, or presses Enter ("enter").
import java.awt.*; import java.awt.event.KeyEvent; import java.io.File; import javax.imageio.ImageIO;
public class Capture { public static void main(String[] a) throws Exception {
  Robot r = new Robot();
  if (a[0].equals("enter")) { r.keyPress(KeyEvent.VK_ENTER); r.keyRelease(KeyEvent.VK_ENTER); return; }
  Rectangle area = a.length > 1 ? new Rectangle(Integer.parseInt(a[1]), Integer.parseInt(a[2]), Integer.parseInt(a[3]), Integer.parseInt(a[4]))
      : new Rectangle(Toolkit.getDefaultToolkit().getScreenSize());
  ImageIO.write(r.createScreenCapture(area), "png", new File(a[0]));
}}
