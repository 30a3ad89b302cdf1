// Prints fdlibm's log and exp (Java's StrictMath is fdlibm by definition) for the test inputs,
// as C++ table rows of bit patterns. Run: java FdlibmReference.java
public class FdlibmReference {
  static String hex(double x) { return String.format("0x%016XULL", Double.doubleToRawLongBits(x)); }

  public static void main(String[] args) {
    double[] logInputs = {1e-310, 4.9e-324, 1e-300, 1e-20, 0.001, 0.1, 0.5, 0.7, 0.9999999, 1.0, 1.0000001,
        1.5, 2.0, Math.E, 3.0, 7.5, 10.0, 123.456, 1e10, 1e100, 1e300, 1.7976931348623157e308,
        0.3, 0.75, 1.25, 0.6931471805599453, 65536.5, 2.5e-8};
    double[] expInputs = {-745.0, -744.4400719213812, -708.5, -700.0, -50.0, -20.5, -3.3, -1.0, -0.5, -0.3466,
        -1e-9, -1e-30, 0.0, 1e-30, 1e-9, 0.1, 0.34657359027997264, 0.5, 0.7, 1.0, 1.03972077, 2.5, 10.0, 100.0,
        500.0, 709.0, 709.78};
    for (double x : logInputs) System.out.printf("{%s, %s},  // log(%s)%n", hex(x), hex(StrictMath.log(x)), x);
    System.out.println("---");
    for (double x : expInputs) System.out.printf("{%s, %s},  // exp(%s)%n", hex(x), hex(StrictMath.exp(x)), x);
    java.util.Random r = new java.util.Random(42);
    System.out.println("--- log random");
    for (int i = 0; i < 40; i++) {
      double x = Math.pow(10, r.nextDouble() * 600 - 300);
      System.out.printf("{%s, %s},%n", hex(x), hex(StrictMath.log(x)));
    }
    System.out.println("--- exp random");
    for (int i = 0; i < 40; i++) {
      double x = r.nextDouble() * 1400 - 700;
      System.out.printf("{%s, %s},%n", hex(x), hex(StrictMath.exp(x)));
    }
  }
}
