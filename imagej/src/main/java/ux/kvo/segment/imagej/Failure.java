package ux.kvo.segment.imagej;



/** A failure to report in one line. */
final class Failure extends Exception {
    private static final long serialVersionUID = 1L;

    Failure(String message) {
        super(message);
    }
}
