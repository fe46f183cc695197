/**
 * The command-line tool, the jar's main class: {@code java -jar srgsegment-VERSION.jar --help}.
 */
package ux.kvo.segment.cli;
