// Bundles the plugin into one file that the installed plugin folder runs as it is (no npm install there).
import commonjs from "@rollup/plugin-commonjs";
import nodeResolve from "@rollup/plugin-node-resolve";
import typescript from "@rollup/plugin-typescript";

const pluginFolder = "../resources/streamdeck/com.quorvane.streamdeck.sdPlugin";

// Comment-only lines of the bundled libraries carry nothing the plugin needs; the bundle keeps our own.
const dropLibraryLineComments = {
	name: "drop-library-line-comments",
	transform(code, id) {
		if (!id.includes("/node_modules/")) return null;
		return { code: code.replace(/^[ \t]*\/\/.*$/gm, ""), map: null };
	},
};

// bin/plugin.js is an ES module. Node guesses a module format only from 20.19 on, and Stream Deck may run the
// plugin on any Node 20, so the bundle's folder says so in a package.json of its own.
const emitModulePackageFile = {
	name: "emit-module-package-file",
	generateBundle() {
		this.emitFile({ type: "asset", fileName: "package.json", source: '{\n  "type": "module"\n}\n' });
	},
};

export default {
	input: "src/plugin.ts",
	output: {
		// scripts/streamdeck.sh builds a second copy elsewhere to check that the committed one is current
		// (package.json lands beside the file).
		file: process.env.QUORVANE_PLUGIN_BUNDLE ?? `${pluginFolder}/bin/plugin.js`,
		format: "es",
		sourcemap: false,
	},
	plugins: [
		typescript({ tsconfig: "./tsconfig.json", outDir: undefined, noEmitOnError: true }),
		nodeResolve({ browser: false, exportConditions: ["node"], preferBuiltins: true }),
		dropLibraryLineComments,
		commonjs(),
		emitModulePackageFile,
	],
};
