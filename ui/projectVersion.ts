// The application's version for the page's build: the VERSION of the project() command in the
// top-level CMakeLists.txt, where the back end takes it from too.

const PROJECT_CALL = /^[ \t]*project[ \t]*\(([^)]*)\)/im;
const VERSION_TEXT = /^\d+(\.\d+){0,3}$/;

/** The version named by the project() command of a CMakeLists.txt text; throws when it names none. */
export function projectVersion(cmakeLists: string): string {
  const code = cmakeLists.replace(/#.*/g, "");
  const call = PROJECT_CALL.exec(code);
  if (!call) throw new Error("CMakeLists.txt has no project() command");
  const args = call[1].split(/\s+/).filter((arg) => arg !== "");
  const at = args.indexOf("VERSION");
  const version = at >= 0 ? args[at + 1] : undefined;
  if (version === undefined || !VERSION_TEXT.test(version)) {
    throw new Error("the project() command of CMakeLists.txt names no version");
  }
  return version;
}
